// The virtual PC itself, as the rest of the platform sees it: the interrupt
// gate, the vector table, the I/O port bus with its devices, the 8259, the
// timer tick, the BIOS keyboard buffer, the mouse, the screen and the event
// wait.  Programs use dos.h and screen.h; the host (terminal, serial wires),
// the devices (UARTs) and the tests use this header.
//
// How it works:
// - One Machine runs at a time; Machine::current() is it.  The host boots one
//   for a program before the program's global objects are built and tears it
//   down after they are destroyed; a test builds its own (headless, with a
//   fake clock and a hand-driven tick).
// - The interrupt gate is one mutex.  disable() takes it for the main flow,
//   enable() gives it back.  Interrupts are delivered by the machine's
//   interrupt thread: it takes the gate, marks the line in service, calls the
//   vector, then releases the gate.  A device asks for an interrupt with
//   raise_irq(); the request stays latched until it can be delivered (line
//   unmasked, no line of equal or higher priority in service, gate free).
//   A device thread may deliver on its own thread instead, by the same
//   rules (latch_irq() + deliver_pending()).
// - The user timer tick calls vector 0x1C on the same thread, 1193182 / 65536
//   times a second (when the tick runs in real time).
// - Everything a waiting program could be woken by (a key, a mouse press, a
//   handler that ran) bumps one event counter; WaitForEvent sleeps on it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "pc/dos.h"
#include "pc/screen.h"

namespace pc {

// A device on the I/O port bus.  `offset` is the port minus the device's
// first port.  Called from the main flow and from interrupt handlers, always
// on the thread that makes the inportb / outportb call.
class IoDevice {
 public:
  virtual ~IoDevice() = default;
  virtual uint8_t read(uint16_t offset) = 0;
  virtual void write(uint16_t offset, uint8_t value) = 0;
};

// The host side of the screen: shows frames and rings the bell.  The machine
// calls it on the main flow's thread only.
class Display {
 public:
  virtual ~Display() = default;
  // Show the screen (compare with the last frame, write what changed).
  virtual void present(const Screen &screen) = 0;
  virtual void bell() = 0;
  // Whether the display has something of its own to show (a status row
  // outside the PC's screen) though the screen did not change: the next
  // present then goes out at once instead of at the unchanged rate.
  virtual bool has_news() const { return false; }
};

// A device whose passes the main flow may take itself while it waits (a
// UART whose line reads from a device, during a flow of received bytes).
// WaitForEvent then sleeps until the pass and takes it on its own thread,
// the handlers included, instead of being woken for it by the line's
// thread: one wake-up a pass instead of two.  Real time only.
class PassTaker {
 public:
  using Time = std::chrono::steady_clock::time_point;
  virtual ~PassTaker() = default;
  // When the main flow should take the next pass, if before `before`;
  // nothing: the line's thread takes it.  An answer is a promise: the
  // line's thread leaves that pass to the main flow.
  virtual std::optional<Time> main_pass(Time before) = 0;
  // Take it: on the main flow, with no lock of the machine's held.
  virtual void take_main_pass() = 0;
};

struct MachineOptions {
  // Real time: the tick runs on its own at 18.2 Hz and clock_ms() is the
  // monotonic clock.  Off (tests): the clock stands still until
  // advance_clock() and the tick runs only through tick().
  bool real_time = true;
  bool mouse_present = true;
};

class Machine {
 public:
  explicit Machine(const MachineOptions &options = {});
  virtual ~Machine();  // derived machines override program_idle
  Machine(const Machine &) = delete;
  Machine &operator=(const Machine &) = delete;

  // The running machine.  Dies (with a message) when there is none.
  static Machine &current();
  static bool running();

  // ---- bus ----------------------------------------------------------------
  // Map ports first..last (inclusive) to `device` (not owned; must outlive
  // the mapping).  unmap() removes it again.  Ports 0x20 and 0x21 always
  // belong to the built-in 8259; its mask starts as 0xB8 (IRQ 3, 4, 5 and 7
  // masked), as a PC leaves it after boot.
  void map(uint16_t first, uint16_t last, IoDevice *device);
  void unmap(IoDevice *device);

  // ---- 8259 ---------------------------------------------------------------
  // Ask for an interrupt on IRQ `irq` (0-7, vector 0x08 + irq).  Latched
  // until delivered; callable from any thread.
  void raise_irq(int irq);
  // Drop a latched request that was not delivered yet (the device's
  // interrupt condition went away, e.g. IER cleared).
  void clear_irq(int irq);
  // For a device's own thread (a UART's pacer), which has just seen its
  // interrupt output rise: latch_irq() latches the request as raise_irq()
  // does but leaves the interrupt thread asleep; the device then calls
  // deliver_pending() once it holds no lock of its own.  That delivers what
  // can be delivered now on the calling thread, with the gate held, under
  // the same rules as the interrupt thread (mask, priority, in service; a
  // due tick first); whatever it cannot deliver (the gate is taken, a tick
  // is due) it leaves to the interrupt thread, which it wakes for that.
  // Saves a thread wake-up for every received byte.
  // deliver_pending(false) leaves the event waiters asleep: a device that
  // delivers several interrupts in one pass then calls notify_events() once.
  void latch_irq(int irq);
  void deliver_pending(bool notify = true);
  void notify_events();
  // Devices whose passes the main flow takes while it waits (PassTaker);
  // remove before the device goes.
  void add_pass_taker(PassTaker *taker);
  void remove_pass_taker(PassTaker *taker);
  uint8_t pic_mask() const;  // what port 0x21 reads

  // ---- timer tick -----------------------------------------------------------
  // One user timer tick: calls vector 0x1C on the interrupt thread and waits
  // until it has run.  For tests (real_time off); also works in real time.
  // Called with interrupts disabled it only latches the tick, which then
  // runs after enable().
  void tick();
  // Fake clock (real_time off): move clock_ms() forward.  With the fake
  // clock, WaitForEvent that finds nothing pending moves the clock forward by
  // its limit and returns at once, so time-outs pass without real waiting.
  void advance_clock(uint64_t ms);
  // Wait until every latched request that can be delivered now has been
  // delivered (the interrupt thread is idle).  For tests.  Returns at once
  // when the caller has interrupts disabled (nothing can be delivered).
  void settle();

  // ---- keyboard and mouse (fed by the host's input decoder or by tests) -----
  // Put a key into the BIOS keyboard buffer, in its enhanced form (grey keys
  // with 0xE0 in the low byte).  The buffer holds 16 keys, as the BIOS does;
  // a key that finds it full is dropped with a beep.
  void push_key(uint16_t code);
  // A key typed at the terminal: as push_key, but while the buffer is full
  // it waits in a type-ahead queue (up to 4096 keys) and enters the buffer
  // as the program takes keys, so a paste is not cut off.
  void type_key(uint16_t code);
  // A button press at a text position (0-based row and column).
  void mouse_press(int button, int row, int col);
  // Wake a waiting main flow without an event of its own (the host after a
  // terminal resize, or when its notice line changed), so the next present
  // comes at once; also a main flow that sleeps in a key wait presents again.
  void wake();

  // ---- host backends ----------------------------------------------------
  void set_display(Display *display);  // not owned; nullptr: headless

  // ---- break ----------------------------------------------------------------
  // Ask the main flow to end (SIGINT, SIGTERM, SIGHUP, SIGQUIT).  Callable
  // from any thread (the host calls it from the thread that waits for the
  // signals), not from inside a signal handler.  The main flow (the thread
  // that constructed the machine) sees it at its next call of WaitForEvent,
  // a keyboard or mouse call, or a port access made with interrupts enabled
  // and no break hold open (hold_break), and there raises it as the
  // exception pc::Break{signo} (dos.h), once: calls made while it unwinds
  // the program (a destructor sending a close command) run as usual, and so
  // do calls made while any other exception is on its way out.  The first
  // request wins.
  void request_break(int signo);
  // Where a break may be raised.  kRaise, a new machine's: as above.
  // kHold: not yet, it waits for kRaise (the boot, until the program's main
  // is entered, so that nothing raises it where no one would catch it).
  // kIgnore: never; the program is ending on its own (main returned or
  // exit() was called) and its shutdown quiets everything anyway.
  enum class Breaks { kHold, kRaise, kIgnore };
  void set_breaks(Breaks breaks);
  // A stretch of the main flow that a break must not cut (a command being
  // sent to a device): while at least one hold is open the break waits,
  // and the first wait or poll after the last one is closed raises it.
  // Main flow only; holds nest.
  void hold_break();
  void release_break();

  // ---- for the dos.h functions ------------------------------------------------
  void gate_enter();  // disable()
  void gate_leave();  // enable()
  uint8_t port_in(uint16_t port);
  void port_out(uint16_t port, uint8_t value);
  Isr vector(int n) const;
  void set_vector(int n, Isr handler);
  bool key_peek(uint16_t *code);  // enhanced code of the first key, not taken
  bool key_take(uint16_t *code);  // take it, if there is one
  uint16_t key_wait();            // take the next key, sleeping until one comes
  uint8_t console_getch();        // int 0x21 fn 0x07 (see dos_getch)
  bool mouse_reset_driver();      // int 0x33 fn 0: pointer hidden, counts cleared
  void mouse_show_pointer();      // fn 1 / fn 2: the driver's show counter
  void mouse_hide_pointer();
  bool mouse_pointer_shown() const;
  int mouse_take_presses(int button, int *row, int *col);
  bool mouse_present() const;
  void wait_for_event(int limit_ms);
  void present_now();
  void ring_bell();
  uint64_t now_ms() const;
  Screen &screen();

  // Event counter (bumped by keys, mouse presses, delivered interrupts).
  uint64_t events() const;
  // Count of interrupts delivered so far (handlers run), by IRQ; for tests.
  // Timer ticks count as IRQ 0.
  uint64_t delivered(int irq) const;
  // Bells rung so far (beep() and keys dropped from a full buffer); for tests.
  uint64_t bells() const;
  // Requests latched and lines in service in the 8259; for tests.
  uint8_t pic_requests() const;
  uint8_t pic_in_service() const;

 protected:
  // The main flow has gone idle: it waits and nothing is pending (no key in
  // the buffer in a key wait; no event since the last WaitForEvent, once the
  // interrupt thread has finished).  The answer says what may still end the
  // wait.  kStepRan: something was done on the main flow (a key pushed, bytes
  // injected, the clock moved); the program looks again.  kOutside: another
  // thread (the terminal, a wire, a test's own) may still feed the program;
  // it waits as usual.  kNothing: nothing can come; a key wait cannot end
  // then, and a WaitForEvent with the fake clock only moves the clock on.
  // `idle_ms` is the machine time that the WaitForEvent calls answered
  // kNothing have passed since the last event (0 for a key wait).  Called on
  // the main flow with no lock and no interrupt hold of the machine's, never
  // from inside itself.  A machine that runs a program is fed from outside.
  enum class IdleWait { kKey, kEvent };
  enum class Idle { kStepRan, kOutside, kNothing };
  virtual Idle program_idle(IdleWait wait, uint64_t idle_ms);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pc
