// The yes/no box, the error box and closing every window.
#include <algorithm>
#include <cstring>
#include <string>

#include "kit/kit_internal.h"
#include "pc/dos.h"

namespace {
constexpr int kYesNoRow = 8;
constexpr int kYesNoCol = 10;
constexpr int kYesNoBorder = 3;

constexpr int kErrorInterior = 0x40;
constexpr int kErrorBorderAttr = 0x4F;
constexpr int kErrorBorder = 2;
constexpr int kErrorRow = 10;
constexpr uint64_t kErrorTimeoutMs = 10000;
}  // namespace

int Win_YesNo(const char *question, int attr) {
  const std::string text = std::string(" ") + (question ? question : "") + " ? ";
  const int width = std::min(static_cast<int>(text.size()) + 2, pc::kCols - kYesNoCol);
  WinObj box;
  box.set_shadow(true);
  if (!box.open(kYesNoRow, kYesNoCol, kYesNoRow + 2, kYesNoCol + width - 1, kYesNoBorder, attr, attr)) return 0;
  box.write(0, 0, text.c_str());
  for (;;) {
    const int ch = kit::ascii_upper(Win_getkey() & 0xFF);
    if (ch == 'Y') return 1;
    if (ch == 'N' || ch == 0x1B) return 0;
  }
}

// The box stands centred on rows 10 to 12: the text with a blank on either
// side, wide enough for the title.
void Win_Error(const char *text) {
  static const char kTitle[] = " Error ";
  const std::string line = std::string(" ") + (text ? text : "") + " ";
  const int inner = std::clamp(static_cast<int>(line.size()), static_cast<int>(sizeof kTitle) + 1, pc::kCols - 4);
  const int col1 = (pc::kCols - (inner + 2)) / 2;
  WinObj box;
  box.set_shadow(true);
  box.set_title(kTitle);
  if (box.open(kErrorRow, col1, kErrorRow + 2, col1 + inner + 1, kErrorBorder, kErrorInterior, kErrorBorderAttr)) {
    box.center(0, line.c_str());
  }
  Win_beep();
  kit::Event e;
  kit::wait_event_until(&e, true, pc::clock_ms() + kErrorTimeoutMs);
}

void Win_close_all() {
  for (WinObj::Impl *w : kit::stack_windows()) w->owner->close();
  kit::compose_all();
  // Programs end right after this: let the last frame show the empty screen.
  if (pc::machine_running()) pc::present();
}
