// The services a DOS program reaches on this virtual PC, under the names the
// programs were written against: the CPU interrupt flag, the I/O port bus,
// interrupt vectors, the BIOS keyboard (int 0x16), DOS console input (int 0x21
// function 0x07), the mouse driver (int 0x33), the video BIOS switches and the
// 80 x 25 text screen.
//
// How it works: every call goes to the one running pc::Machine (machine.h).
// Interrupt handlers are plain functions; the machine calls them on its
// interrupt thread with the interrupt gate held, so disable() / enable() in
// the main flow keep them out exactly as CLI / STI would.  Inside a handler
// disable() / enable() change nothing until the handler returns.
//
// Programs include this header only; they never see machine.h or the host.
#pragma once

#include <cstdint>

// A break unwinds the program (pc::Break below): code built without
// exceptions would let it pass without running its destructors.
#if !defined(__cpp_exceptions)
#error "programs on the virtual PC are built with exceptions: a break unwinds them"
#endif

#include "pc/key_codes.h"

namespace pc {

using Isr = void (*)();

// CPU interrupt flag (CLI / STI).  Not nested: one enable() undoes any
// number of disable() calls, as on the real processor.
void disable();
void enable();

// I/O port bus.  Unmapped ports read 0xFF and ignore writes.
uint8_t inportb(uint16_t port);
void outportb(uint16_t port, uint8_t value);

// Interrupt vector table, 256 entries (DOS int 0x21 functions 0x35 / 0x25).
// An unhooked vector holds a handler that does nothing (an IRET).
Isr getvect(int vector);
void setvect(int vector, Isr handler);

// BIOS keyboard service, interrupt 0x16.
//   fn 0x00 / 0x10: take the next key, waiting for one (standard / enhanced codes)
//   fn 0x01 / 0x11: is a key waiting?  true and its code without taking it
// Enhanced codes keep the grey keys' 0xE0 marker (grey Up 0x48E0, keypad
// Enter 0xE00D); the standard functions fold it with standard_key_code()
// (key_codes.h: grey Up 0x4800, keypad Enter 0x1C0D), which names the codes.
uint16_t bios_key_read(uint8_t fn);
bool bios_key_peek(uint8_t fn, uint16_t *code);

// DOS console input without echo (int 0x21 function 0x07): the character of
// the next key; for an extended key 0 first, then its scan code on the next
// call.  Waits for a key.
uint8_t dos_getch();

// Mouse driver, interrupt 0x33.
bool mouse_reset();  // function 0: true if a mouse is present
void mouse_show();   // function 1
void mouse_hide();   // function 2
// Function 5: presses of `button` (0 left, 1 right, 2 middle) since the last
// call for that button, and the position of the last press in pixels
// (8 per text column and row).  The count is consumed.
int mouse_presses(int button, int *x, int *y);

// Video BIOS.
void video_set_blink(bool on);  // function 0x1003: false = bright backgrounds
void video_font_load();         // VGA font load; nothing without a VGA

// Bell (the PC speaker beep the programs sound).
void beep();

// Milliseconds on the machine's monotonic clock (fake in tests).
uint64_t clock_ms();

// Sleep until a key or mouse event arrives, an interrupt handler has run, or
// `limit_ms` passes; returns at once if any of those happened since the
// previous WaitForEvent returned.  Presents the screen before sleeping.
// Polling loops call it after a pass that found nothing.
void WaitForEvent(int limit_ms);

// Present the screen now if it changed (the machine also does this whenever
// the program looks for input).
void present();

// Whether a machine runs now: false before the boot starts it and after it
// has stopped, when objects destroyed with the program's globals (a window
// closing itself) must leave the screen alone.  Every other call here needs
// a running machine.
bool machine_running();

}  // namespace pc

// The global names of the DOS compiler's run time.
using pc::disable;
using pc::enable;
using pc::getvect;
using pc::inportb;
using pc::outportb;
using pc::setvect;
using pc::WaitForEvent;

namespace pc {

// A break (Ctrl-C, a fatal signal) as the program's main flow meets it: an
// exception of this type, raised once, at the main flow's next wait or poll
// (WaitForEvent, a keyboard or mouse call, a port access with interrupts
// enabled) and caught by the platform around the program's main, which then
// ends with 128 + signo.  On its way there it unwinds the program's stack,
// so every object's destructor runs: whatever owns a secret wipes it, and
// whatever holds a device gives it back.  Catch it only to clean up and
// throw it on.  It derives from nothing, so a handler for std::exception
// never takes it.
struct Break {
  int signo;  // the signal that asked for it (SIGINT for Ctrl-C)
};

// Keeps a break off for the life of the object: what the main flow does
// meanwhile (send a command to a device) is done whole, and a break that
// came in the meantime is raised at the first wait or poll after the last
// hold is let go (never from the hold's own destructor, which may run on
// the way out of the break itself).
class BreakHold {
 public:
  BreakHold();
  ~BreakHold();
  BreakHold(const BreakHold &) = delete;
  BreakHold &operator=(const BreakHold &) = delete;
};

}  // namespace pc
