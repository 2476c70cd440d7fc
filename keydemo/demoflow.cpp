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

// The password read by F1 and F2.
char InPassword[kPassBuf];

// KeyPad_DemoTest's two passwords while it runs: reachable for the break,
// wiped when the demonstration returns.
class DemoPasswords {
 public:
  DemoPasswords(char *sou, char *tar) {
    active_[0] = sou;
    active_[1] = tar;
  }
  ~DemoPasswords() { wipe_active(); }
  DemoPasswords(const DemoPasswords &) = delete;
  DemoPasswords &operator=(const DemoPasswords &) = delete;

  static void wipe_active() {
    for (char *&p : active_) {
      if (p) pc::wipe_secret(p, kPassBuf);
      p = nullptr;
    }
  }

 private:
  static inline char *active_[2] = {};
};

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
  char TarPass[kPassBuf];
  std::memset(SouPass, 0, sizeof SouPass);
  std::memset(TarPass, 0, sizeof TarPass);
  const DemoPasswords reachable(SouPass, TarPass);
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

void DEMO_WipePasswords() {
  pc::wipe_secret(InPassword, sizeof InPassword);
  DemoPasswords::wipe_active();
}
