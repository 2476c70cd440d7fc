// The private state of a pc::Machine, shared by the files that implement it
// (machine.cpp: lifetime, gate, bus, vectors, clock; interrupts.cpp: the 8259
// and the interrupt thread; keyboard.cpp, mouse.cpp; events.cpp: the event
// wait, presenting, the bell and the break).
//
// Locking: `gate` is the interrupt flag; `mtx` guards everything else that
// more than one thread touches.  The order is gate before mtx; nothing waits
// for the gate while holding mtx, and no handler or device is called with
// mtx held.  The screen, the display and the console
// input state belong to the main flow alone.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "pc/frame_pacer.h"
#include "pc/key_codes.h"
#include "pc/machine.h"
#include "pc/pic8259.h"

namespace pc {

using SteadyClock = std::chrono::steady_clock;

struct Machine::Impl {
  explicit Impl(const MachineOptions &opts) : options(opts) {}

  const MachineOptions options;
  std::thread::id main_thread;
  const SteadyClock::time_point start = SteadyClock::now();

  // ---- interrupt flag ----
  std::mutex gate;
  std::atomic<std::thread::id> gate_owner{};
  std::atomic<std::thread::id> interrupt_thread_id{};
  bool holds_gate() const { return gate_owner.load() == std::this_thread::get_id(); }
  // A device thread inside a handler it delivered itself (deliver_pending).
  static inline thread_local bool delivering_here = false;
  bool in_handler() const { return delivering_here || interrupt_thread_id.load() == std::this_thread::get_id(); }

  // ---- vectors ----
  std::array<std::atomic<Isr>, 256> vectors;

  // ---- bus ----
  struct Mapping {
    uint16_t first;
    uint16_t last;
    IoDevice *device;
  };
  mutable std::shared_mutex bus_mtx;
  std::vector<Mapping> mappings;
  IoDevice *device_at(uint16_t port, uint16_t *offset) const;  // bus_mtx held (shared)

  // ---- everything below is guarded by mtx ----
  mutable std::mutex mtx;
  std::condition_variable work_cv;   // wakes the interrupt thread
  std::condition_variable event_cv;  // wakes waiters: events, keys, ticks, settle
  // Wakes a main flow that waits for its next frame to fall due, which
  // received bytes need not interrupt: keys, mouse presses, wake(), a
  // break, stop.
  std::condition_variable input_cv;
  bool stop = false;

  Pic8259 pic;
  int busy = 0;                // threads going for, or running, a handler (the interrupt thread, a device's)
  uint64_t ticks_asked = 0;    // tick() calls
  uint64_t ticks_started = 0;  // of those, begun
  uint64_t ticks_done = 0;     // of those, finished
  bool timer_latched = false;  // a real-time tick is due
  std::array<uint64_t, 8> delivered{};

  std::atomic<uint64_t> events{0};  // written under mtx
  uint64_t inputs = 0;              // of those, keys, mouse presses, wake()
  uint64_t events_seen = 0;         // as the previous WaitForEvent returned
  uint64_t wakes = 0;               // Machine::wake() calls: a key wait presents again

  static constexpr int kKeyBufferSize = 16;
  std::array<uint16_t, kKeyBufferSize> keys{};
  // Keys typed at the terminal while the buffer was full (a paste), moved
  // into the buffer as the program takes keys.
  static constexpr size_t kTypeAheadSize = 4096;
  std::deque<uint16_t> typeahead;
  int key_head = 0;
  int key_count = 0;

  struct Button {
    int presses = 0;
    int row = 0;
    int col = 0;
  };
  std::array<Button, 3> buttons{};
  int pointer_counter = -1;  // the driver's show counter: shown at 0

  // ---- clock ----
  std::atomic<uint64_t> fake_ms{0};

  // ---- main flow only ----
  Screen screen;
  Display *display = nullptr;
  // The screen as last presented, and when changed frames may go out.
  Screen shown_frame;
  bool shown_any = false;
  FramePacer pacer;
  FramePacer::Time last_call{};  // the display's last present() call
  bool break_raised = false;     // pc::Break has been thrown
  int break_holds = 0;           // BreakHold scopes open on the main flow
  int getch_scan = -1;           // scan code owed by dos_getch after an extended key
  // Machine time passed by fake-clock waits in which nothing came and no
  // one could feed the program (program_idle said kNothing), since the last
  // event.
  uint64_t idle_ms = 0;

  std::atomic<bool> bell_pending{false};
  std::atomic<bool> repaint{false};  // wake(): present even an unchanged screen
  std::atomic<uint64_t> bells{0};
  std::atomic<int> break_signo{0};
  std::atomic<Breaks> breaks{Breaks::kRaise};

  std::thread interrupt_thread;

  // Devices whose passes the main flow takes while it waits; the lock is
  // held while it asks and takes (a device removes itself under it).
  std::mutex takers_mtx;
  std::vector<PassTaker *> takers;

  // interrupts.cpp
  void run_interrupts();
  bool deliverable() const;              // mtx held: something can be delivered now
  bool tick_unhooked() const;            // the user tick vector still holds iret
  void bump_events(bool input = false);  // mtx held
  // events.cpp
  bool on_main() const { return std::this_thread::get_id() == main_thread; }
  bool break_can_run() const;          // the main flow can raise the break now
  void check_break();                  // raises it if it can
  FramePacer::Time clock_now() const;  // the machine's clock (fake in tests)
  bool frame_owed() const;             // a changed screen not yet presented
  // kNow: present at once.  kPaced: a changed frame when the pacer lets it
  // (the program is about to wait, or busy between waits).  kOverdue: only
  // a frame the pacer has held back a whole interval more (a poll in the
  // middle of the program's work; the wait that follows presents it).
  enum class Presenting { kNow, kPaced, kOverdue };
  void present(Presenting how);
  void ring_bell();
  // The first pass a device leaves to the main flow before `before`, and
  // taking the passes that are due.
  std::optional<SteadyClock::time_point> main_pass(SteadyClock::time_point before);
  void take_main_passes();
  // keyboard.cpp
  bool key_front(uint16_t *code, bool take);  // mtx held
};

// What every vector holds until the program sets its own: returns at once.
void iret();

}  // namespace pc
