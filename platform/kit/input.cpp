// Reading keys and mouse presses for the kit: the enhanced keyboard's codes
// folded as the standard BIOS read folds them, the key hook, and waiting
// without spinning.
#include <algorithm>

#include "kit/kit_internal.h"
#include "pc/dos.h"

namespace kit {

namespace {
constexpr int kIdleWaitMs = 100;

struct Hook {
  int key = 0;
  void (*proc)() = nullptr;
  bool running = false;
};

Hook &hook() {
  static Hook h;
  return h;
}

// Run the hooked procedure; the screen cursor is as it was afterwards, so the
// field or menu that was reading goes on unchanged.
void run_hook() {
  Hook &h = hook();
  pc::Screen &scr = pc::screen();
  const int row = scr.cursor_row, col = scr.cursor_col;
  const bool shown = scr.cursor_visible;
  h.running = true;
  h.proc();
  h.running = false;
  scr.cursor_row = row;
  scr.cursor_col = col;
  scr.cursor_visible = shown;
}
}  // namespace

bool is_enter(int code) { return code == key::kEnter; }
bool is_space(int code) { return (code & 0xFF) == 0x20; }
int ascii_upper(int ch) { return (ch >= 'a' && ch <= 'z') ? ch - 'a' + 'A' : ch; }

// A press is looked at before the keyboard: the two come from different
// devices, and a press seen first lets a click open a menu before the keys
// typed after it are read.
bool poll_event(Event *event, bool with_mouse) {
  if (with_mouse) {
    int x = 0, y = 0;
    if (pc::mouse_presses(0, &x, &y) > 0) {
      *event = Event{true, 0, y / 8, x / 8};
      return true;
    }
  }
  uint16_t raw = 0;
  if (pc::bios_key_peek(0x11, &raw)) {
    const int code = pc::standard_key_code(pc::bios_key_read(0x10));
    Hook &h = hook();
    if (h.proc != nullptr && !h.running && code == h.key) {
      run_hook();
      return false;
    }
    *event = Event{false, code, 0, 0};
    return true;
  }
  return false;
}

Event wait_event(bool with_mouse) {
  Event e;
  while (!poll_event(&e, with_mouse)) pc::WaitForEvent(kIdleWaitMs);
  return e;
}

bool wait_event_until(Event *event, bool with_mouse, uint64_t deadline_ms) {
  for (;;) {
    if (poll_event(event, with_mouse)) return true;
    const uint64_t now = pc::clock_ms();
    if (now >= deadline_ms) return false;
    pc::WaitForEvent(static_cast<int>(std::min<uint64_t>(deadline_ms - now, kIdleWaitMs)));
  }
}

}  // namespace kit

void Win_setonkey(int key, void (*proc)()) {
  kit::hook().key = key & 0xFFFF;
  kit::hook().proc = proc;
}

int Win_getkey() { return kit::wait_event(false).key; }

void Win_hidecur() { pc::screen().cursor_visible = false; }
void Win_showcur() { pc::screen().cursor_visible = true; }

void Win_mouse_mode(int mode) {
  if (mode == 2) {
    if (pc::mouse_reset()) pc::mouse_show();
  } else {
    pc::mouse_hide();
  }
}

void Win_beep() { pc::beep(); }
void VGA_fontload() { pc::video_font_load(); }
void VGA_setblink(int on) { pc::video_set_blink(on != 0); }
