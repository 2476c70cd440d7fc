// pcdemo: a look at the virtual PC on this terminal.  Shows the 256
// characters of code page 437 and the 256 text attributes, then the enhanced
// BIOS code of every key pressed and the place of every mouse press, so a
// person can see at a glance whether the terminal draws the glyphs and
// colours and delivers the keys the programs rely on.  F2 switches the blink
// bit between blinking and bright backgrounds; F10 or Alt-X ends it.
//
// It draws straight into screen memory and reads the BIOS keyboard and the
// mouse driver like any DOS program, waiting with WaitForEvent in between.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "pc/dos.h"
#include "pc/key_codes.h"
#include "pc/program.h"
#include "pc/screen.h"

const pc::ProgramInfo kQlxProgram = {
    "pcdemo",
    "usage: pcdemo [-h|--help]\n"
    "  Shows code page 437, the 256 text attributes, the enhanced BIOS code of each\n"
    "  key pressed and the place of each mouse press.  F2 switches blinking and\n"
    "  bright backgrounds.  F10 or Alt-X ends it (exit code 0).\n"
    "environment:\n"
    "  QLX_VIDEO=FILE  write every frame shown to FILE (screen dump)\n",
    false,
    nullptr,
    pc::ProgramInfo::Arguments::kOwn,
};

namespace {

constexpr uint16_t kF2 = pc::key::kF2;
constexpr uint16_t kF10 = pc::key::kF10;
constexpr uint16_t kAltX = pc::key::alt('X');

constexpr uint8_t kTitleAttr = 0x1F;  // white on blue
constexpr uint8_t kLabelAttr = 0x03;  // cyan on black
constexpr uint8_t kGlyphAttr = 0x0F;  // white on black
constexpr uint8_t kTextAttr = 0x07;
constexpr uint8_t kValueAttr = 0x0E;  // yellow on black

// Where the two tables and the report lines sit.
constexpr int kTableTop = 2;   // header row; the 16 rows follow
constexpr int kCharsLeft = 2;  // row label, then 16 cells of 2 columns
constexpr int kAttrsLeft = 42;
constexpr int kKeyRow = 20;
constexpr int kHistoryRow = 21;
constexpr int kMouseRow = 22;
constexpr int kBlinkRow = 23;
constexpr int kHelpRow = 24;
constexpr int kHistoryLength = 12;

const char kHex[] = "0123456789ABCDEF";

void put(int row, int col, const char *text, uint8_t attr) {
  pc::Screen &s = pc::screen();
  for (; *text && col < pc::kCols; ++text, ++col) s.at(row, col) = {static_cast<uint8_t>(*text), attr};
}

void fill_row(int row, uint8_t attr) {
  for (int c = 0; c < pc::kCols; ++c) pc::screen().at(row, c) = {' ', attr};
}

void put_line(int row, const char *text, uint8_t attr) {
  fill_row(row, attr);
  put(row, 0, text, attr);
}

void draw_tables() {
  pc::Screen &s = pc::screen();
  put(kTableTop - 1, kCharsLeft, "Code page 437 (row: high digit)", kLabelAttr);
  put(kTableTop - 1, kAttrsLeft, "Attributes (row: background)", kLabelAttr);
  for (int i = 0; i < 16; ++i) {
    const uint8_t digit = static_cast<uint8_t>(kHex[i]);
    // column headers: low digit of the character, foreground of the attribute
    s.at(kTableTop, kCharsLeft + 2 + 2 * i) = {digit, kLabelAttr};
    s.at(kTableTop, kAttrsLeft + 2 + 2 * i) = {digit, kLabelAttr};
    // row labels
    s.at(kTableTop + 1 + i, kCharsLeft) = {digit, kLabelAttr};
    s.at(kTableTop + 1 + i, kAttrsLeft) = {digit, kLabelAttr};
  }
  for (int hi = 0; hi < 16; ++hi) {
    for (int lo = 0; lo < 16; ++lo) {
      const uint8_t value = static_cast<uint8_t>(hi << 4 | lo);
      s.at(kTableTop + 1 + hi, kCharsLeft + 2 + 2 * lo) = {value, kGlyphAttr};
      // Each attribute cell shows its foreground digit in its own colours.
      s.at(kTableTop + 1 + hi, kAttrsLeft + 2 + 2 * lo) = {static_cast<uint8_t>(kHex[lo]), value};
      s.at(kTableTop + 1 + hi, kAttrsLeft + 3 + 2 * lo) = {static_cast<uint8_t>(kHex[lo]), value};
    }
  }
}

class Report {
 public:
  // `code` as the enhanced functions give it, `standard` as the older ones do.
  void key(uint16_t code, uint16_t standard) {
    char line[pc::kCols + 1];
    const uint8_t ch = code & 0xFF;
    std::snprintf(line, sizeof line, "Key: %04X  standard %04X  scan %02X  char %02X ", code, standard, code >> 8, ch);
    put_line(kKeyRow, line, kTextAttr);
    put(kKeyRow, 0, "Key:", kLabelAttr);
    // the character itself, as the PC would draw it
    if (ch != 0 && ch != pc::kGreyMarker)
      pc::screen().at(kKeyRow, static_cast<int>(std::strlen(line))) = {ch, kValueAttr};

    std::memmove(history_ + 1, history_, sizeof history_ - sizeof history_[0]);
    history_[0] = code;
    if (count_ < kHistoryLength) ++count_;
    std::snprintf(line, sizeof line, "Before:");
    int at = 7;
    for (int i = 1; i < count_ && at + 5 <= pc::kCols; ++i, at += 5) {
      std::snprintf(line + at, sizeof line - static_cast<size_t>(at), " %04X", history_[i]);
    }
    put_line(kHistoryRow, line, kTextAttr);
    put(kHistoryRow, 0, "Before:", kLabelAttr);
  }

  void mouse(int button, int row, int col, int presses) {
    static const char *const kNames[] = {"left", "right", "middle"};
    char line[pc::kCols + 1];
    std::snprintf(line, sizeof line, "Mouse: %s button at row %d col %d (%d press%s)", kNames[button], row, col,
                  presses, presses == 1 ? "" : "es");
    put_line(kMouseRow, line, kTextAttr);
    put(kMouseRow, 0, "Mouse:", kLabelAttr);
  }

  void blink(bool on) {
    put_line(kBlinkRow,
             on ? "Blink: on (attribute bit 7 blinks)" : "Blink: off (attribute bit 7 is a bright background)",
             kTextAttr);
    put(kBlinkRow, 0, "Blink:", kLabelAttr);
  }

 private:
  uint16_t history_[kHistoryLength] = {};
  int count_ = 0;
};

}  // namespace

int main() {
  pc::Screen &s = pc::screen();
  for (int r = 0; r < pc::kRows; ++r) fill_row(r, kTextAttr);
  s.cursor_visible = false;
  put_line(0, " pcdemo: the virtual PC on this terminal", kTitleAttr);
  draw_tables();

  Report report;
  bool blink = false;
  pc::video_set_blink(blink);
  report.blink(blink);
  put_line(kKeyRow, "Key: (press one)", kTextAttr);
  put(kKeyRow, 0, "Key:", kLabelAttr);
  const bool mouse = pc::mouse_reset();
  put_line(kMouseRow, mouse ? "Mouse: (click anywhere)" : "Mouse: no mouse driver", kTextAttr);
  put(kMouseRow, 0, "Mouse:", kLabelAttr);
  if (mouse) pc::mouse_show();
  put_line(kHelpRow, " F2 blink / bright   F10 or Alt-X end", kTitleAttr);

  for (;;) {
    bool busy = false;
    uint16_t code = 0, standard = 0;
    if (pc::bios_key_peek(0x11, &code)) {
      pc::bios_key_peek(0x01, &standard);  // the same key in the older form
      code = pc::bios_key_read(0x10);
      busy = true;
      if (code == kF10 || code == kAltX) break;
      report.key(code, standard);
      if (code == kF2) {
        blink = !blink;
        pc::video_set_blink(blink);
        report.blink(blink);
      }
    }
    for (int button = 0; mouse && button < 3; ++button) {
      int x = 0, y = 0;
      const int presses = pc::mouse_presses(button, &x, &y);
      if (presses > 0) {
        report.mouse(button, y / 8, x / 8, presses);
        busy = true;
      }
    }
    if (!busy) WaitForEvent(1000);
  }
  if (mouse) pc::mouse_hide();
  return 0;
}
