// What a program tells the platform about itself.  Each program defines
// exactly one `kQlxProgram` object; the host reads it when it boots the
// machine (before the program's global objects are built), answers the
// options that are the platform's (host/command_line.h) and leaves every
// other argument to the program.
#pragma once

namespace pc {

struct ProgramInfo {
  const char *name;  // "qlxtest", "qlxtest-cn", "keydemo"
  const char *help;  // printed by --help; its first line is the usage line
  bool gb2312;       // texts on screen are GB2312 pairs (the Chinese build)
  // Printed by --version as "NAME VERSION"; nullptr: no --version.  Set from
  // the build (QLX_PROGRAM_VERSION, one CMake variable per program).
  const char *version = nullptr;
  // What the command line holds besides -h / --help and --version.
  enum class Arguments {
    kOwn,    // the program's own: everything else is left to it
    kWires,  // qlxtest: [WIRE] for COM1, --com2 WIRE for COM2
    // keydemo: [1|2] [WIRE], a first word whose first character is "2"
    // choosing COM2, and the wire of the port chosen
    kPortAndWire,
  };
  // Except for `kOwn`, a wire named there takes precedence over QLX_COM1 /
  // QLX_COM2, any other option is refused, and so is a wire of a malformed
  // form there or in the environment.
  Arguments arguments = Arguments::kOwn;
  bool ctrl_c_key = false;  // Ctrl-C at the terminal is a key (0x2E03), not the break
};

}  // namespace pc

extern const pc::ProgramInfo kQlxProgram;
