// The DOS, BIOS and CPU services of dos.h and screen.h, each forwarded to
// the running machine.
#include "pc/dos.h"

#include "pc/key_codes.h"
#include "pc/machine.h"
#include "pc/screen.h"

namespace pc {

namespace {
Machine &pc() { return Machine::current(); }
bool enhanced(uint8_t fn) { return (fn & 0x10) != 0; }
constexpr int kPixelsPerCell = 8;
}  // namespace

void disable() { pc().gate_enter(); }
void enable() { pc().gate_leave(); }

uint8_t inportb(uint16_t port) { return pc().port_in(port); }
void outportb(uint16_t port, uint8_t value) { pc().port_out(port, value); }

Isr getvect(int vector) { return pc().vector(vector); }
void setvect(int vector, Isr handler) { pc().set_vector(vector, handler); }

uint16_t bios_key_read(uint8_t fn) {
  const uint16_t code = pc().key_wait();
  return enhanced(fn) ? code : standard_key_code(code);
}

bool bios_key_peek(uint8_t fn, uint16_t *code) {
  uint16_t key = 0;
  if (!pc().key_peek(&key)) return false;
  if (code) *code = enhanced(fn) ? key : standard_key_code(key);
  return true;
}

uint8_t dos_getch() { return pc().console_getch(); }

bool mouse_reset() { return pc().mouse_reset_driver(); }
void mouse_show() { pc().mouse_show_pointer(); }
void mouse_hide() { pc().mouse_hide_pointer(); }

int mouse_presses(int button, int *x, int *y) {
  int row = 0;
  int col = 0;
  const int presses = pc().mouse_take_presses(button, &row, &col);
  if (x) *x = col * kPixelsPerCell;
  if (y) *y = row * kPixelsPerCell;
  return presses;
}

void video_set_blink(bool on) { pc().screen().blink = on; }
void video_font_load() {}

void beep() { pc().ring_bell(); }

uint64_t clock_ms() { return pc().now_ms(); }

void WaitForEvent(int limit_ms) { pc().wait_for_event(limit_ms); }

void present() { pc().present_now(); }

bool machine_running() { return Machine::running(); }

Screen &screen() { return pc().screen(); }

}  // namespace pc
