// Waiting for events, presenting the screen, the bell and the break.
//
// Every key, mouse press and delivered interrupt bumps one counter.
// WaitForEvent remembers the counter as it returned last; if it moved since,
// something happened while the program was busy and it returns at once,
// otherwise it presents the screen and sleeps until the counter moves, a
// break is asked for, or the limit passes.  Changed frames go out by the
// frame pacer's rule (frame_pacer.h): at once after a quiet spell, at most
// once an interval during a flow, and a frame still owed when the program
// goes to sleep goes out at its due time (an event before then returns at
// once, and the program comes back here with the next frame).  During a
// flow of received bytes it sleeps until the next pass of a device that
// lets it (PassTaker) and takes that pass itself, handlers included, so a
// pass wakes one thread rather than the line's and then this one.  With the
// fake clock it lets the interrupt thread finish first and then, finding
// nothing, moves the clock by the limit instead of sleeping (to the owed
// frame's due time first, where it presents).  There the program is idle:
// the machine's program_idle (a test's next step) comes before the clock
// moves.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "pc/machine_impl.h"

namespace pc {

namespace {

// An unchanged screen is handed to the display this often at most (the
// host may have more to show than the screen: a resize asks through wake()).
constexpr auto kUnchangedInterval = std::chrono::milliseconds(100);

}  // namespace

// Never while another exception unwinds the main flow: a destructor on its
// way (closing a device) may well wait or poll, and an exception thrown
// from there would end the program with std::terminate, its terminal still
// taken.
bool Machine::Impl::break_can_run() const {
  return break_signo.load() != 0 && breaks.load() == Breaks::kRaise && on_main() && !holds_gate() && !break_raised &&
         break_holds == 0 && std::uncaught_exceptions() == 0;
}

void Machine::Impl::check_break() {
  if (!break_can_run()) return;
  break_raised = true;
  throw Break{break_signo.load()};
}

FramePacer::Time Machine::Impl::clock_now() const {
  if (!options.real_time) return std::chrono::milliseconds(fake_ms.load());
  return std::chrono::duration_cast<FramePacer::Time>(SteadyClock::now() - start);
}

bool Machine::Impl::frame_owed() const {
  return display && on_main() && (!shown_any || !same_frame(screen, shown_frame));
}

// An unchanged screen goes to the display at most every kUnchangedInterval
// unless asked for (wake(), a bell); a changed one as `how` says.
void Machine::Impl::present(Presenting how) {
  if (!on_main() || !display) return;
  const FramePacer::Time now = clock_now();
  const bool changed = !shown_any || !same_frame(screen, shown_frame);
  if (how != Presenting::kNow) {
    const bool asked = repaint.load() || bell_pending.load() || display->has_news();
    const bool hold = how == Presenting::kOverdue ? !pacer.overdue(now) : pacer.due(now) > now;
    if (changed ? hold : !asked && now - last_call < kUnchangedInterval) {
      if (bell_pending.exchange(false)) display->bell();
      return;
    }
  }
  repaint.store(false);
  if (changed) {
    shown_frame = screen;
    shown_any = true;
    pacer.presented(now);
  }
  last_call = now;
  display->present(screen);
  if (bell_pending.exchange(false)) display->bell();
}

// The display is the main flow's: a bell from another thread (a key that
// found the buffer full) waits for the main flow's next present.
void Machine::Impl::ring_bell() {
  bells.fetch_add(1);
  if (!on_main()) {
    bell_pending.store(true);
  } else if (display) {
    display->bell();
  }
}

void Machine::wait_for_event(int limit_ms) {
  Impl &m = *impl_;
  m.check_break();
  if (!m.options.real_time) settle();
  std::unique_lock<std::mutex> lk(m.mtx);
  const bool news = m.events.load() != m.events_seen;
  m.events_seen = m.events.load();
  if (news) m.idle_ms = 0;
  if (news || limit_ms <= 0) {
    lk.unlock();
    m.present(Impl::Presenting::kPaced);  // a busy program: frames at the paced rate
    m.check_break();
    return;
  }
  const FramePacer::Time deadline = m.clock_now() + std::chrono::milliseconds(limit_ms);
  const auto steady = [&m](FramePacer::Time t) {
    return m.start + std::chrono::duration_cast<SteadyClock::duration>(t);
  };
  auto woken = [&] { return m.events.load() != m.events_seen || m.stop || m.break_can_run(); };
  if (m.frame_owed()) {
    // A changed frame that the pacer holds back (a flow of received bytes):
    // sleep until it is due, then show it and sleep on.  Received bytes
    // meanwhile need not wake the program: they go out with that frame,
    // drawn once it is due.  Keys and clicks still wake it at once.
    const FramePacer::Time due = std::min(m.pacer.due(m.clock_now()), deadline);
    const uint64_t inputs = m.inputs;
    auto input = [&] { return m.inputs != inputs || m.stop || m.break_can_run(); };
    if (!m.options.real_time) {
      const FramePacer::Time now = m.clock_now();
      if (due > now)
        m.fake_ms.fetch_add(static_cast<uint64_t>(std::chrono::ceil<std::chrono::milliseconds>(due - now).count()));
    } else if ((due > m.clock_now() && m.input_cv.wait_until(lk, steady(due), input)) ||
               m.events.load() != m.events_seen) {
      m.events_seen = m.events.load();
      lk.unlock();
      m.check_break();
      return;
    }
  }
  lk.unlock();
  m.present(Impl::Presenting::kPaced);
  if (!m.options.real_time) {
    // Nothing pending: the program is idle.  A test's step may feed it now
    // (its interrupts are let run before the program looks again).
    Idle idle = Idle::kOutside;
    if (m.on_main() && m.events.load() == m.events_seen) {
      idle = program_idle(IdleWait::kEvent, m.idle_ms);
      if (idle == Idle::kStepRan) settle();
    }
    lk.lock();
    if (m.events.load() == m.events_seen) {
      const FramePacer::Time now = m.clock_now();
      if (deadline > now)
        m.fake_ms.fetch_add(
            static_cast<uint64_t>(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count()));
      m.idle_ms = idle == Idle::kNothing ? m.idle_ms + static_cast<uint64_t>(limit_ms) : 0;
    } else {
      m.idle_ms = 0;
    }
  } else {
    // During a flow the main flow takes the passes itself: it sleeps until
    // the next one (a key, a delivery by another thread still wake it) and
    // reads the line there, on its own thread.
    for (;;) {
      const SteadyClock::time_point until = steady(deadline);
      const std::optional<SteadyClock::time_point> pass = m.on_main() ? m.main_pass(until) : std::nullopt;
      lk.lock();
      if (m.event_cv.wait_until(lk, pass ? *pass : until, woken) || !pass) break;
      lk.unlock();
      m.take_main_passes();
    }
  }
  m.events_seen = m.events.load();
  lk.unlock();
  m.check_break();
}

std::optional<SteadyClock::time_point> Machine::Impl::main_pass(SteadyClock::time_point before) {
  std::lock_guard<std::mutex> hold(takers_mtx);
  std::optional<SteadyClock::time_point> first;
  for (PassTaker *t : takers) {
    const std::optional<SteadyClock::time_point> at = t->main_pass(before);
    if (at && (!first || *at < *first)) first = at;
  }
  return first;
}

void Machine::Impl::take_main_passes() {
  std::lock_guard<std::mutex> hold(takers_mtx);
  for (PassTaker *t : takers) {
    const std::optional<SteadyClock::time_point> at = t->main_pass(SteadyClock::time_point::max());
    if (at && *at <= SteadyClock::now()) t->take_main_pass();
  }
}

void Machine::add_pass_taker(PassTaker *taker) {
  std::lock_guard<std::mutex> hold(impl_->takers_mtx);
  impl_->takers.push_back(taker);
}

void Machine::remove_pass_taker(PassTaker *taker) {
  std::lock_guard<std::mutex> hold(impl_->takers_mtx);
  std::erase(impl_->takers, taker);
}

void Machine::present_now() { impl_->present(Impl::Presenting::kNow); }

void Machine::ring_bell() { impl_->ring_bell(); }

uint64_t Machine::bells() const { return impl_->bells.load(); }

void Machine::set_display(Display *display) { impl_->display = display; }

void Machine::request_break(int signo) {
  if (signo <= 0) return;
  int none = 0;
  impl_->break_signo.compare_exchange_strong(none, signo);
  std::lock_guard<std::mutex> lk(impl_->mtx);
  impl_->event_cv.notify_all();
  impl_->input_cv.notify_all();
}

void Machine::set_breaks(Breaks breaks) {
  impl_->breaks.store(breaks);
  std::lock_guard<std::mutex> lk(impl_->mtx);
  impl_->event_cv.notify_all();
  impl_->input_cv.notify_all();
}

}  // namespace pc
