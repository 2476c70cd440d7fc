// Waiting for events, presenting the screen, the bell and the break.
//
// Every key, mouse press and delivered interrupt bumps one counter.
// WaitForEvent remembers the counter as it returned last; if it moved since,
// something happened while the program was busy and it returns at once,
// otherwise it presents the screen and sleeps until the counter moves, a
// break is asked for, or the limit passes.  With the fake clock it lets the
// interrupt thread finish first and then, finding nothing, moves the clock
// by the limit instead of sleeping.
#include <cstdlib>

#include "pc/machine_impl.h"

namespace pc {

namespace {

constexpr auto kPresentInterval = std::chrono::milliseconds(10);

// Once the program is ending on its own (exit() or the end of main), a break
// changes nothing: its handler could meet objects already destroyed, and the
// program's own shutdown quiets everything anyway.  The watch is made at the
// main flow's first machine call, so its destructor runs as soon as exit
// starts destroying what the program built before that call.
std::atomic<bool> g_program_ending{false};
struct EndWatch {
  ~EndWatch() { g_program_ending.store(true); }
};

}  // namespace

bool Machine::Impl::break_can_run() const {
  return break_signo.load() != 0 && on_main() && !holds_gate() && !break_running && !g_program_ending.load();
}

void Machine::Impl::check_break() {
  if (on_main()) static EndWatch watch;
  if (!break_can_run()) return;
  break_running = true;
  const int signo = break_signo.load();
  if (break_handler) break_handler();
  std::exit(128 + signo);
}

void Machine::Impl::present(bool throttled) {
  if (!on_main()) return;
  const SteadyClock::time_point now = SteadyClock::now();
  if (throttled && now - last_present < kPresentInterval) return;
  last_present = now;
  if (display) {
    display->present(screen);
    if (bell_pending.exchange(false)) display->bell();
  }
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
  if (news || limit_ms <= 0) {
    lk.unlock();
    m.present(true);  // a busy program: frames at the throttled rate
    m.check_break();
    return;
  }
  lk.unlock();
  m.present(false);
  lk.lock();
  if (!m.options.real_time) {
    if (m.events.load() == m.events_seen) m.fake_ms.fetch_add(static_cast<uint64_t>(limit_ms));
  } else {
    const SteadyClock::time_point deadline = SteadyClock::now() + std::chrono::milliseconds(limit_ms);
    m.event_cv.wait_until(lk, deadline,
                          [&] { return m.events.load() != m.events_seen || m.stop || m.break_can_run(); });
  }
  m.events_seen = m.events.load();
  lk.unlock();
  m.check_break();
}

void Machine::present_now() { impl_->present(false); }

void Machine::ring_bell() { impl_->ring_bell(); }

uint64_t Machine::bells() const { return impl_->bells.load(); }

void Machine::set_display(Display *display) { impl_->display = display; }

void Machine::request_break(int signo) {
  if (signo <= 0) return;
  int none = 0;
  impl_->break_signo.compare_exchange_strong(none, signo);
  std::lock_guard<std::mutex> lk(impl_->mtx);
  impl_->event_cv.notify_all();
}

void Machine::set_break_handler(std::function<void()> handler) { impl_->break_handler = std::move(handler); }

}  // namespace pc
