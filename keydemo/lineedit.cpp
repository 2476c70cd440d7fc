/*
 * Turns console keys into codes and edits one line of text with them. StringEditor loops over
 * Get_Key, changes its private copy, then repaints through PutString, which moves the cursor, so a
 * cursor placement follows each such repaint. Its state is the text length Final, the insertion
 * point ip and the first visible character Begin. The caller's buffer is written only on Enter or
 * Esc.
 */
#include "keydemo/lineedit.h"

#include <cstring>

#include "conio/conio.h"
#include "pc/dos.h"
#include "pc/secrets.h"

namespace {

constexpr int kEditBuf = 100;
constexpr int kScreenCols = 80;
constexpr int kScreenRows = 25;

// The editor's working copy: wiped on every way out of the editor, a break
// that unwinds it from its key wait too.
struct EditCopy {
  char text[kEditBuf];
  EditCopy() { std::memset(text, 0, sizeof text); }
  ~EditCopy() { pc::wipe_secret(text, sizeof text); }
  EditCopy(const EditCopy &) = delete;
  EditCopy &operator=(const EditCopy &) = delete;
};

}  // namespace

int16_t Get_Key() {
  const uint8_t c = pc::dos_getch();
  // DOS delivers an extended key as a 0 followed by its scan code, so a second read is needed;
  // Left (0x4B) comes back as -75.
  if (c == 0) return static_cast<int16_t>(-static_cast<int16_t>(pc::dos_getch()));
  return c;
}

void PutString(int16_t Lx, int16_t Ly, int16_t Len, const char *str) {
  if (str == nullptr) return;
  gotoxy(Lx, Ly);
  // Both loops share this counter, so the blanks continue where the text stopped: "COM1" with Len
  // 5 gives four characters and one blank.
  int16_t written = 0;
  for (; written < Len && str[written] != 0; ++written) putch(static_cast<unsigned char>(str[written]));
  for (; written < Len; ++written) putch(' ');
}

void PutDupChar(int16_t Lx, int16_t Ly, int16_t Len, char InChar) {
  gotoxy(Lx, Ly);
  for (int16_t i = 0; i < Len; ++i) putch(static_cast<unsigned char>(InChar));
}

void ShowMessage(const char *InMsg) {
  TextInfo save{};
  gettextinfo(&save);
  window(1, 1, kScreenCols, kScreenRows);
  textattr(STATUS_ATTR);
  PutString(1, STATUS_ROW, kScreenCols, InMsg);
  // The window goes back before the cursor, because curx and cury count from the corner of the
  // saved window.
  window(save.winleft, save.wintop, save.winright, save.winbottom);
  textattr(save.attribute);
  gotoxy(save.curx, save.cury);
}

int16_t StringEditor(int16_t Lx, int16_t Ly, int16_t Len, char *str) {
  if (Len > kEditBuf - 1) Len = kEditBuf - 1;
  if (Len < 0) Len = 0;
  EditCopy copy;
  char *const Str = copy.text;
  int16_t Final = 0;
  int16_t ip = 0;
  int16_t Begin = 0;
  uint8_t INS_flag = 1;
  int16_t ch = 0;
  int16_t ipt = 0;
  TextInfo save{};
  gettextinfo(&save);
  textattr(EDIT_FIELD_ATTR);
  PutDupChar(Lx, Ly, Len, ' ');
  gotoxy(Lx, Ly);

  auto place = [&] { gotoxy(static_cast<int>(Lx + ip - Begin), Ly); };
  auto show_from_begin = [&] { PutString(Lx, Ly, Len, Str + Begin); };
  auto redraw = [&] {
    show_from_begin();
    place();
  };

  for (;;) {
    ch = Get_Key();
    switch (ch) {
      case KEY_ENTER:
        std::strcpy(str, Str);
        textattr(save.attribute);
        return 1;
      case KEY_ESC:
        str[0] = 0;
        textattr(save.attribute);
        return 0;
      case KEY_BACKSPACE:
        if (ip == 0) break;
        // Running up to Final moves the terminating zero too: "abc" with ip 2 becomes "ac".
        for (ipt = ip; ipt <= Final; ++ipt) Str[ipt - 1] = Str[ipt];
        if (ip == Begin) --Begin;
        --Final;
        --ip;
        redraw();
        break;
      case KEY_DEL:
        if (ip == Final) break;
        for (ipt = ip; ipt < Final; ++ipt) Str[ipt] = Str[ipt + 1];
        --Final;
        redraw();
        break;
      case KEY_INS: INS_flag = INS_flag ? 0 : 1; break;
      case KEY_HOME:
        PutString(Lx, Ly, Len, Str);
        Begin = 0;
        ip = 0;
        place();
        break;
      case KEY_END:
        if (Final - Begin + 1 > Len) {
          Begin = static_cast<int16_t>(Final - Len + 1);
          show_from_begin();
        }
        ip = Final;
        place();
        break;
      case KEY_LEFT:
        if (ip == 0) break;
        if (ip == Begin) {
          --Begin;
          show_from_begin();
        }
        --ip;
        place();
        break;
      case KEY_RIGHT:
        if (ip == Final) break;
        // At the last column the view scrolls instead of the cursor: with Len 4, ip 3 and Begin 0
        // become 4 and 1, still column Lx + 3.
        if (ip - Begin >= Len - 1) {
          ++Begin;
          show_from_begin();
        }
        ++ip;
        place();
        break;
      default:
        // Extended keys without a case of their own arrive negative and are dropped here as well.
        if (ch < 0x20 || ch > 0x7E || ip == Len) break;
        if (INS_flag) {
          if (Final == Len) break;
          // Copying from the end down moves each character before its place is overwritten; the
          // zero is lost, so it is set again once Final has grown.
          for (ipt = Final; ipt > ip; --ipt) Str[ipt] = Str[ipt - 1];
          ++Final;
          Str[Final] = 0;
          Str[ip] = static_cast<char>(ch);
          ++ip;
          redraw();
        } else {
          if (ip == Final) {
            ++Final;
            Str[Final] = 0;
          }
          Str[ip] = static_cast<char>(ch);
          if (ip - Begin < Len - 1) {
            putch(ch);
            ++ip;
          } else {
            ++ip;
            ++Begin;
            redraw();
          }
        }
        break;
    }
  }
}
