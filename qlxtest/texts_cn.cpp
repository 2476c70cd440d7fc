// Chinese interface texts of qlxtest (version 1.10) and the places of the
// Chinese screen layout.  The texts are GB2312 bytes, written as escapes made
// from the UTF-8 text (shown beside each) with iconv; a Chinese character
// takes two bytes and two screen columns.  Every text stands exactly as the
// program shows it, blanks included.
#include "pc/program.h"
#include "qlxtest/texts.h"

// clang-format off
const Texts texts = {
    // start-up, screen and main menu
    /*Title*/ "QLX \xcd\xa8\xd3\xc3\xb2\xe2\xca\xd4\xb3\xcc\xd0\xf2 (\xb0\xe6\xb1\xbe 1.10)",  // "QLX 通用测试程序 (版本 1.10)"
    /*Welcome*/ "Welcome to Brambleline!",
    /*ExitHint*/ "(Alt-X) Exit",
    /*DefaultKeyFile*/ "QLXTEST.KEY",
    /*MenuTest*/ " \xb2\xe2\xca\xd4 ",  // " 测试 "
    /*MenuFile*/ " \xce\xc4\xbc\xfe ",  // " 文件 "
    /*MenuOption*/ " \xd1\xa1\xcf\xee ",  // " 选项 "
    /*MenuHelp*/ " \xb0\xef\xd6\xfa ",  // " 帮助 "
    /*ItemOpenFile*/ " \xb4\xf2\xbf\xaa\xc8\xc8\xbc\xfc\xce\xc4\xbc\xfe ",  // " 打开热键文件 "
    /*ItemSaveFileAs*/ " \xb1\xa3\xb4\xe6\xc8\xc8\xbc\xfc\xce\xc4\xbc\xfe ",  // " 保存热键文件 "
    /*ItemExit*/ " \xcd\xcb\xb3\xf6         ",  // " 退出         "
    /*ItemSetSerialPort*/ " \xc9\xe8\xd6\xc3\xcd\xa8\xd1\xb6\xb6\xcb\xbf\xda ",  // " 设置通讯端口 "
    /*ItemDefineHotKey*/ {
        " \xb6\xa8\xd2\xe5\xc8\xc8\xbc\xfc" "0    ",  // " 定义热键0    "
        " \xb6\xa8\xd2\xe5\xc8\xc8\xbc\xfc" "1    ",  // " 定义热键1    "
        " \xb6\xa8\xd2\xe5\xc8\xc8\xbc\xfc" "2    ",  // " 定义热键2    "
        " \xb6\xa8\xd2\xe5\xc8\xc8\xbc\xfc" "3    ",  // " 定义热键3    "
        " \xb6\xa8\xd2\xe5\xc8\xc8\xbc\xfc" "4    ",  // " 定义热键4    "
        " \xb6\xa8\xd2\xe5\xc8\xc8\xbc\xfc" "5    ",  // " 定义热键5    "
        " \xb6\xa8\xd2\xe5\xc8\xc8\xbc\xfc" "6    ",  // " 定义热键6    "
        " \xb6\xa8\xd2\xe5\xc8\xc8\xbc\xfc" "7    ",  // " 定义热键7    "
        " \xb6\xa8\xd2\xe5\xc8\xc8\xbc\xfc" "8    ",  // " 定义热键8    "
        " \xb6\xa8\xd2\xe5\xc8\xc8\xbc\xfc" "9    ",  // " 定义热键9    "
    },
    /*ItemCommand*/ " Command... ",
    /*ItemAbout*/ " \xb9\xd8\xd3\xda... ",  // " 关于... "
    /*AboutTitle*/ " About ",
    /*AboutName*/ "QLX-Test",
    /*AboutVersion*/ "Version 1.10",
    /*AboutNotice*/ "Brambleline \xb0\xe6\xc8\xa8\xcb\xf9\xd3\xd0",  // "Brambleline 版权所有"
    /*OkButton*/ "  \xc8\xb7\xb6\xa8  ",  // "  确定  "
    /*SureExit*/ "\xd5\xe6\xb5\xc4\xd2\xaa\xcd\xcb\xb3\xf6\xc2\xf0(Y/N)",  // "真的要退出吗(Y/N)"
    // hot key file commands
    /*OpenFileHelp*/ "\xb4\xf2\xbf\xaa\xc8\xc8\xbc\xfc\xce\xc4\xbc\xfe",  // "打开热键文件"
    /*KeyFileMask*/ "*.key",
    /*SaveFileHelp*/ "\xb1\xa3\xb4\xe6\xb5\xb1\xc7\xb0\xb6\xa8\xd2\xe5\xb5\xc4\xc8\xc8\xbc\xfc\xb5\xbd\xce\xc4\xbc\xfe",  // "保存当前定义的热键到文件"
    /*SaveFileTitle*/ " \xb1\xa3\xb4\xe6\xc8\xc8\xbc\xfc\xce\xc4\xbc\xfe ",  // " 保存热键文件 "
    /*FileNameLabel*/ "\xce\xc4\xbc\xfe\xc3\xfb:",  // "文件名:"
    /*BadFileName*/ "\xb4\xed\xce\xf3\xb5\xc4\xce\xc4\xbc\xfe\xc3\xfb\xb3\xc6!",  // "错误的文件名称!"
    // test screen
    /*TestHelp*/ "(ALT-C) \xc7\xe5\xb3\xfd (ALT-M) \xb2\xcb\xb5\xa5",  // "(ALT-C) 清除 (ALT-M) 菜单"
    // serial settings
    /*SetComTitle*/ " \xc9\xe8\xd6\xc3\xcd\xa8\xd1\xb6\xb6\xcb\xbf\xda\xb2\xce\xca\xfd ",  // " 设置通讯端口参数 "
    /*ComPortLabel*/ " \xcd\xa8\xd1\xb6\xb6\xcb\xbf\xda ",  // " 通讯端口 "
    /*DataBitsLabel*/ " \xca\xfd\xbe\xdd\xce\xbb\xca\xfd ",  // " 数据位数 "
    /*BaudRatesLabel*/ " \xb2\xa8\xcc\xd8\xc2\xca ",  // " 波特率 "
    /*ParityLabel*/ " \xd0\xa3\xd1\xe9\xce\xbb ",  // " 校验位 "
    /*CancelButton*/ "  \xc8\xa1\xcf\xfb  ",  // "  取消  "
    /*ComSetFormat*/ " \xb6\xcb\xbf\xda:%s \xb2\xa8\xcc\xd8\xc2\xca:%s \xca\xfd\xbe\xdd\xce\xbb:%c \xd0\xa3\xd1\xe9\xce\xbb:%s",  // " 端口:%s 波特率:%s 数据位:%c 校验位:%s"
    /*WriteIniError*/ "\xd0\xb4\xc5\xe4\xd6\xc3\xce\xc4\xbc\xfe\xb4\xed\xce\xf3!",  // "写配置文件错误!"
    // hot key table
    /*AllocHotKeyError*/ "\xb7\xd6\xc5\xe4\xc8\xc8\xbc\xfc\xbb\xba\xb3\xe5\xc7\xf8\xb4\xed\xce\xf3!",  // "分配热键缓冲区错误!"
    /*WriteHotKeyError*/ "\xd0\xb4\xc8\xc8\xbc\xfc\xce\xc4\xbc\xfe\xb4\xed\xce\xf3!",  // "写热键文件错误!"
    /*OpenHotKeyError*/ "\xb4\xf2\xbf\xaa\xc8\xc8\xbc\xfc\xce\xc4\xbc\xfe\xb4\xed\xce\xf3!",  // "打开热键文件错误!"
    // hot key editor
    /*DefineHelp*/ "\xb6\xa8\xd2\xe5,\xb1\xe0\xbc\xad\xd2\xbb\xb8\xf6\xb2\xe2\xca\xd4\xc8\xc8\xbc\xfc.",  // "定义,编辑一个测试热键."
    /*DefineTitle*/ " \xb6\xa8\xd2\xe5\xc8\xc8\xbc\xfc ",  // " 定义热键 "
    /*BtnHotKey*/ "  \xc8\xc8\xbc\xfc  ",  // "  热键  "
    /*BtnData*/ "  \xca\xfd\xbe\xdd  ",  // "  数据  "
    /*BtnSave*/ "  \xb1\xa3\xb4\xe6  ",  // "  保存  "
    /*BtnCancel*/ "  \xc8\xa1\xcf\xfb  ",  // "  取消  "
    /*HotKeyInfoFormat*/ " \xc8\xc8\xbc\xfc%d:[%-8s] \xca\xfd\xbe\xdd:[%-3d \xb8\xf6\xd7\xd6\xb7\xfb] \xce\xbb\xd6\xc3:%-3d ",  // " 热键%d:[%-8s] 数据:[%-3d 个字符] 位置:%-3d "
    /*CaptureHelp*/ "\xc9\xe8\xd6\xc3\xd0\xc2\xc8\xc8\xbc\xfc (ESC)\xb2\xbb\xd0\xde\xb8\xc4\xcd\xcb\xb3\xf6",  // "设置新热键 (ESC)不修改退出"
    /*DataEditHelp*/ "<Arrow> \xd2\xc6\xb6\xaf <Ctrl-Del,Ctrl-Bs> \xc9\xbe\xb3\xfd <Ctrl-End> \xbd\xe1\xca\xf8",  // "<Arrow> 移动 <Ctrl-Del,Ctrl-Bs> 删除 <Ctrl-End> 结束"
};
// clang-format on

// clang-format off
const Layout layout = {
    /*LoadFont*/ false,
    /*ShowSetCol*/ 36,
    /*FileMenuCol1, FileMenuCol2*/ 8, 25,
    /*OptionMenuCol1, OptionMenuCol2*/ 15, 32,
    /*HelpMenuCol1, HelpMenuCol2*/ 22, 36,
    /*HelpTitleCol*/ 22,
    /*SaveWinRow2*/ 7,
    /*SaveLabelRow, SaveLabelCol*/ 0, 1,
    /*SaveFieldRow, SaveFieldCol*/ 0, 9,
    /*InfoKeyNameCol*/ 10,
};
// clang-format on

const pc::ProgramInfo kQlxProgram = {
    "qlxtest-cn",
    // clang-format off
    "Usage: qlxtest-cn [WIRE] [--com2 WIRE] [--rates RATES] [-h|--help] [--version]\n"
    "Serial-port test terminal, Chinese interface in GB2312 (version " QLX_PROGRAM_VERSION ").\n"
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
    true,
    QLX_PROGRAM_VERSION,
    // clang-format on
    pc::ProgramInfo::Arguments::kWires,  // the command line names the wires
    true,                                // Ctrl-C is a key: a serial terminal must be able to send 0x03
};
