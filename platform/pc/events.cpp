// Waiting for events, presenting the screen, the bell and the break.
//
// Every key, mouse press and delivered interrupt bumps one counter.
// WaitForEvent remembers the counter as it returned last; if it moved since,
// something happened while the program was busy and it returns at once,
// otherwise it presents the screen and sleeps until the counter moves, a
// break is asked for, or the limit passes.  A frame that would follow the
// one before within kFrameGap waits for the gap's end (or the next event)
// first, so a flood is shown a few bytes a frame.  With the fake clock it lets the
// interrupt thread finish first and then, finding nothing, moves the clock
// by the limit instead of sleeping.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "pc/machine_impl.h"

namespace pc {

namespace {

constexpr auto kPresentInterval = std::chrono::milliseconds(10);
// The least time between two frames shown as the program goes to sleep.
constexpr auto kFrameGap = std::chrono::milliseconds(2);

bool same_frame(const Screen &a, const Screen &b) {
  return std::memcmp(a.cells, b.cells, sizeof a.cells) == 0 && std::memcmp(a.kind, b.kind, sizeof a.kind) == 0 &&
         a.cursor_row == b.cursor_row && a.cursor_col == b.cursor_col && a.cursor_visible == b.cursor_visible &&
         a.blink == b.blink;
}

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
  return break_signo.load() != 0 && on_main() && !holds_gate() && !break_running && break_holds == 0 &&
         !g_program_ending.load();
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
    if (!same_frame(screen, changed_frame)) {
      changed_frame = screen;
      last_change = now;
    }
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
  const SteadyClock::time_point deadline = SteadyClock::now() + std::chrono::milliseconds(limit_ms);
  auto woken = [&] { return m.events.load() != m.events_seen || m.stop || m.break_can_run(); };
  if (m.options.real_time && m.display && !same_frame(m.screen, m.changed_frame)) {
    // The frame changed, and the last change went out less than kFrameGap
    // ago (a flood of received bytes comes about once a millisecond at 9600
    // baud): wait out the rest of the gap first.  An event meanwhile returns
    // at once, and the program comes back here with the next frame;
    // otherwise the frame goes out at the end of the gap.  So a flood is
    // shown a few bytes a frame, a lone byte at once.
    const SteadyClock::time_point gap_end = std::min(m.last_change + kFrameGap, deadline);
    if (SteadyClock::now() < gap_end && m.event_cv.wait_until(lk, gap_end, woken)) {
      m.events_seen = m.events.load();
      lk.unlock();
      m.check_break();
      return;
    }
  }
  lk.unlock();
  m.present(false);
  lk.lock();
  if (!m.options.real_time) {
    if (m.events.load() == m.events_seen) m.fake_ms.fetch_add(static_cast<uint64_t>(limit_ms));
  } else {
    m.event_cv.wait_until(lk, deadline, woken);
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
