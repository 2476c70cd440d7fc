#include "keydemo/demoflow.h"

#include <cstddef>
#include <cstring>

#include "conio/conio.h"
#include "keydemo/deskpad.h"
#include "keydemo/lineedit.h"
#include "keydemo/readtext.h"
#include "pc/secrets.h"

namespace {

constexpr int16_t kTimeOut = 10;
constexpr int16_t kPassLen = 8;
constexpr int kRetries = 3;
constexpr size_t kPassBuf = 10;

// The password read by F1 and F2, kept until the next read or the end of
// the program (F10's exit(), or after a break has unwound main).
char InPassword[kPassBuf];
const pc::Wiper in_password_wiper(InPassword, sizeof InPassword);

// What a read gave, as written out; wiped once written, as it may hold the
// password.
struct ShownResult {
  char text[READTEXT_SIZE] = {};
  ~ShownResult() { pc::wipe_secret(text, sizeof text); }
};

// One read into `Str`, wiped first so that nothing of an earlier password
// stays there after a failure.  True when it gave a password.
bool read_password(int16_t InWay, char *Str, ShownResult &shown) {
  pc::wipe_secret(Str, kPassBuf);
  const int16_t Result = KEYPAD_GetPassStr(InWay, kTimeOut, Str);
  READ_ResultText(Result, Str, shown.text);
  return Result == 0;
}

}  // namespace

void DEMO_ReadPassword(int16_t InWay) {
  cputs(InWay == 1 ? "Enter password(1): " : "Enter password(2): ");
  ShownResult shown;
  read_password(InWay, InPassword, shown);
  cprintf("%s\r\n", shown.text);
}

void KeyPad_DemoTest() {
  char SouPass[kPassBuf];
  const pc::Wiper sou_wiper(SouPass, sizeof SouPass);
  char TarPass[kPassBuf];
  const pc::Wiper tar_wiper(TarPass, sizeof TarPass);
  std::memset(SouPass, 0, sizeof SouPass);
  std::memset(TarPass, 0, sizeof TarPass);
  int16_t Result = 0;

  cputs("Please Enter Source Password String:\r\n");
  StringEditor(1, static_cast<int16_t>(wherey()), kPassLen, SouPass);
  cputs("\r\n\n");
  // A failed read is a mismatch; a password is compared as its bytes came,
  // not in its shown form.
  if (SouPass[0] != 0) {
    ShownResult shown;
    const bool got = read_password(1, TarPass, shown);
    cprintf("User Enter Password:%s\r\n", shown.text);
    if (got && std::strcmp(SouPass, TarPass) == 0) Result = 1;
    for (int16_t Cou = 0; Result == 0 && Cou < kRetries; ++Cou) {
      const bool again = read_password(2, TarPass, shown);
      cprintf("User Retry Password%01d:%s\r\n", Cou + 1, shown.text);
      if (again && std::strcmp(SouPass, TarPass) == 0) Result = 1;
    }
  }
  KEYPAD_Close();
  cputs(Result == 1 ? "User Password is OK!!!\n\r" : "User Password is Error!!!\n\r");
}
