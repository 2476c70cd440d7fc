// English interface texts of qlxtest (version 1.20) and the places of the
// English screen layout.  Every text stands exactly as the program shows it,
// blanks included.
#include "pc/program.h"
#include "qlxtest/texts.h"

const Texts texts = {
    // start-up, screen and main menu
    /*Title*/ "QLX Test Program (Version 1.20)",
    /*Welcome*/ "Welcome to Brambleline!",
    /*ExitHint*/ "(Alt-X) Exit",
    /*DefaultKeyFile*/ "QLXTEST.KEY",
    /*MenuTest*/ " Test ",
    /*MenuFile*/ " File ",
    /*MenuOption*/ " Option ",
    /*MenuHelp*/ " Help ",
    /*ItemOpenFile*/ " Open File ",
    /*ItemSaveFileAs*/ " Save File as... ",
    /*ItemExit*/ " Exit      ",
    /*ItemSetSerialPort*/ " Set SerialPort ",
    // clang-format off
    /*ItemDefineHotKey*/ {
        " Define HotKey0 ",
        " Define HotKey1 ",
        " Define HotKey2 ",
        " Define HotKey3 ",
        " Define HotKey4 ",
        " Define HotKey5 ",
        " Define HotKey6 ",
        " Define HotKey7 ",
        " Define HotKey8 ",
        " Define HotKey9 ",
    },
    // clang-format on
    /*ItemCommand*/ " Command... ",
    /*ItemAbout*/ " About... ",
    /*AboutTitle*/ " About ",
    /*AboutName*/ "QLX-Test",
    /*AboutVersion*/ "Version 1.20",
    /*AboutNotice*/ "Copyright (c) Brambleline",
    /*OkButton*/ "   OK   ",
    /*SureExit*/ "Sure Exit (Y/N)",
    // hot key file commands
    /*OpenFileHelp*/ "Open hot key file",
    /*KeyFileMask*/ "*.key",
    /*SaveFileHelp*/ "Save hot key to file",
    /*SaveFileTitle*/ " Save HotKey File ",
    /*FileNameLabel*/ "FileName:",
    /*BadFileName*/ "Error flie name!",
    // test screen
    /*TestHelp*/ "(ALT-C) Clear (ALT-M) Menu",
    // serial settings
    /*SetComTitle*/ " Set ComPort Parameter ",
    /*ComPortLabel*/ " COM Port ",
    /*DataBitsLabel*/ " Data Bits ",
    /*BaudRatesLabel*/ " Baud Rates ",
    /*ParityLabel*/ " Parity ",
    /*CancelButton*/ " Cancel ",
    /*ComSetFormat*/ " Port:%s  Rate:%s  Data:%c  Parity:%s",
    /*WriteIniError*/ "Write ini file Error!",
    // hot key table
    /*AllocHotKeyError*/ "Alloc HotKey Buffer Error!",
    /*WriteHotKeyError*/ "Write hot key file Error!",
    /*OpenHotKeyError*/ "Open hot key file Error!",
    // hot key editor
    /*DefineHelp*/ "Define, Edit a Hot Key",
    /*DefineTitle*/ " Define HotKey ",
    /*BtnHotKey*/ " HotKey ",
    /*BtnData*/ " Data.. ",
    /*BtnSave*/ "  Save  ",
    /*BtnCancel*/ " Cancel ",
    /*HotKeyInfoFormat*/ " HotKey%d:[%-8s] Data:[%-3d Chars] %-3d ",
    /*CaptureHelp*/ "Edit a New or Modify Hot Key (ESC)Unmodify",
    /*DataEditHelp*/ "<Arrow> Move <Ctrl-Del,Ctrl-Bs> Delete <Ctrl-End> End",
};

// clang-format off
const Layout layout = {
    /*LoadFont*/ true,
    /*ShowSetCol*/ 37,
    /*FileMenuCol1, FileMenuCol2*/ 8, 26,
    /*OptionMenuCol1, OptionMenuCol2*/ 15, 34,
    /*HelpMenuCol1, HelpMenuCol2*/ 24, 38,
    /*HelpTitleCol*/ 24,
    /*SaveWinRow2*/ 8,
    /*SaveLabelRow, SaveLabelCol*/ 1, 1,
    /*SaveFieldRow, SaveFieldCol*/ 1, 11,
    /*InfoKeyNameCol*/ 12,
};
// clang-format on

const pc::ProgramInfo kQlxProgram = {
    "qlxtest",
    // clang-format off
    "Usage: qlxtest [WIRE] [--com2 WIRE] [--rates RATES] [-h|--help] [--version]\n"
    "Serial-port test terminal, English interface (version " QLX_PROGRAM_VERSION ").\n"
    "  WIRE         wire of COM1, in a form listed below; wins over the environment\n"
    "  --com2 WIRE  wire of COM2, the same way\n"
    "  --rates RATES\n"
    "               the settings dialog's baud rates for this run, R0[,R1[,R2[,R3]]],\n"
    "               each 115200 / n for a whole n; wins over Rates= in QLXTest.ini\n"
    "  -h, --help   print this text\n"
    "  --version    print the program's name and version\n"
    "Environment:\n"
    "  QLX_COM1     wire of COM1: a device path, loop://, socket://HOST:PORT,\n"
    "               rfc2217://HOST:PORT or none (default /dev/ttyS0)\n"
    "  QLX_COM2     wire of COM2, the same forms (default /dev/ttyS1)\n"
    "  QLX_VIDEO    file that receives every frame shown (80 x 25 cells, cursor)\n"
    "  QLX_WIRELOG  file to which every COM port appends one line per line event\n"
    "Files: QLXTest.ini (serial settings) and QLXTEST.KEY (hot keys), in the\n"
    "current directory.\n",
    false,
    QLX_PROGRAM_VERSION,
    // clang-format on
    pc::ProgramInfo::Arguments::kWires,  // the command line names the wires
    true,                                // Ctrl-C is a key: a serial terminal must be able to send 0x03
};
