// keydemo: a demonstration of a DES PIN keypad on COM1 or COM2.
//
// F1 reads a password from the keypad in entry mode, F2 in retry mode, F3
// compares a password typed on the PC with the keypad's (three retries), F9
// clears the working area, F10 quits.  Rows 1-4 are the header, row 24 the
// status line, rows 5-23 the console window all output goes to.
//
// The transport keys are read (and checked) before anything else, so a
// refused keys file ends the program with 2 before the screen is taken.  A
// break (Ctrl-C, a fatal signal) lets a command being sent to the keypad
// finish, then unwinds the program from whatever waits (a read, the editor)
// out of main: every buffer that holds a password or a key is wiped by its
// owner on the way, and the devices' owner here sends the close command and
// removes both interrupt handlers before the platform ends the program.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "conio/conio.h"
#include "des/transkeys.h"
#include "keydemo/comisr.h"
#include "keydemo/demoflow.h"
#include "keydemo/deskpad.h"
#include "keydemo/lineedit.h"
#include "keydemo/sysclock.h"
#include "pc/dos.h"
#include "pc/program.h"

extern const pc::ProgramInfo kQlxProgram = {
    "keydemo",
    // clang-format off
    "Usage: keydemo [1|2] [WIRE] [-h|--help] [--version]\n"
    "A demonstration of a DES PIN keypad on a serial port at 9600 baud, 8N1.\n"
    "  1|2          the keypad's port: a first word starting with 2 is COM2, any\n"
    "               other word COM1 (the default)\n"
    "  WIRE         the wire of that port, in a form listed below; wins over the\n"
    "               environment (a first word that names a wire is COM1's)\n"
    "  -h, --help   print this text\n"
    "  --version    print the program's name and version\n"
    "Keys: F1 reads a password in entry mode, F2 in retry mode, F3 compares one\n"
    "typed here with the keypad's, F9 clears, F10 quits.\n"
    "Environment:\n"
    "  QLX_COM1     wire of COM1: a device path, loop://, socket://HOST:PORT,\n"
    "               rfc2217://HOST:PORT or none (default /dev/ttyS0)\n"
    "  QLX_COM2     wire of COM2, the same forms (default /dev/ttyS1)\n"
    "  QLX_VIDEO    file that receives every frame shown (80 x 25 cells, cursor)\n"
    "  QLX_WIRELOG  file that receives one line per serial event\n"
    "  KEYDEMO_KEYS transport keys file, mode 0600, ten lines of 8 characters\n"
    "               0x21-0x7E (default $XDG_CONFIG_HOME/keydemo/transport.keys)\n",
    // clang-format on
    false,
    QLX_PROGRAM_VERSION,
    pc::ProgramInfo::Arguments::kPortAndWire,
};

namespace {

constexpr int kWorkAttr = 0x07;
constexpr int kHeaderAttr = 0x1E;
constexpr uint16_t kDivisor9600 = 0x000C;
constexpr uint16_t kLine8N1 = 0x03;

const char kBanner[] = " DES Keypad Demo Program V1.0             Copyright (C) Brambleline Ltd";
const char kKeyLine[] = " F1(Enter) F2(Retry) F3(DemoTest) F9(Clear) F10(Quit)";
const char kWelcome[] = "Welcome to Bramblevale!";

// The quit sequence and the break share the keypad's close command and the
// removal of both handlers.
void release_devices() {
  if (COM_IsInstallISR()) KEYPAD_Close();
  CLK_RemoveClockISR();
  COM_RemoveSerialISR();
}

// The tick counters and the serial link, installed for as long as main runs:
// a break that unwinds main closes the keypad and removes both handlers on
// its way out.  (F10 gives them back itself before exit(), which unwinds
// nothing.)
class Devices {
 public:
  explicit Devices(int16_t com) {
    CLK_InstallClockISR();
    COM_InstallSerialISR(com, kDivisor9600, kLine8N1, 0, 0);
  }
  ~Devices() { release_devices(); }
  Devices(const Devices &) = delete;
  Devices &operator=(const Devices &) = delete;
};

}  // namespace

int16_t ComSel = 0;

void InitScreen() {
  window(1, 1, 80, 25);
  textattr(kWorkAttr);
  clrscr();
  textattr(kHeaderAttr);
  PutDupChar(1, 1, 80, '*');
  PutString(1, 2, 80, kBanner);
  PutDupChar(1, 3, 80, '*');
  PutString(1, 4, 80, kKeyLine);
  PutString(76, 4, 5, ComSel == 1 ? "COM2" : "COM1");
  ShowMessage(kWelcome);
  textattr(kWorkAttr);
  window(1, 5, 80, 23);
}

int main(int argc, char **argv) {
  std::string fault;
  if (!TRANSKEYS_Load(TransKeySets, &fault)) {
    std::fprintf(stderr, "keydemo: %s\n", fault.c_str());
    return 2;
  }
  // The farewell goes out when the program ends, after the platform has
  // given the terminal back; written at once it would land on the screen
  // that is about to go.
  std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);

  // The platform has read the rest of the command line (the wire of the
  // port, the options) and refused what it does not take.
  if (argc > 1 && argv[1][0] == '2') ComSel = 1;
  const Devices devices(ComSel);
  InitScreen();

  for (;;) {
    switch (Get_Key()) {
      case KEY_F1: DEMO_ReadPassword(1); break;
      case KEY_F2: DEMO_ReadPassword(2); break;
      case KEY_F3: KeyPad_DemoTest(); break;
      case KEY_F9: clrscr(); break;
      case KEY_F10:
        release_devices();
        window(1, 1, 80, 25);
        textattr(kWorkAttr);
        clrscr();
        std::printf("\nBrambleline Thanks!\n\r");
        std::exit(0);
      default: break;
    }
    ShowMessage(kWelcome);
  }
}
