// What a program tells the platform about itself.  Each program defines
// exactly one `qlx_program` object; the host reads it when it boots the
// machine (before the program's global objects are built).
#pragma once

namespace pc {

struct ProgramInfo {
  const char *name;   // "qlxtest", "qlxtest-cn", "keydemo"
  const char *help;   // printed by --help (usage and environment, one line each), then exit 0
  bool gb2312;        // texts on screen are GB2312 pairs (the Chinese build)
  bool ctrl_c_key = false;  // Ctrl-C at the terminal is a key (0x2E03), not the break
};

}  // namespace pc

extern const pc::ProgramInfo qlx_program;
