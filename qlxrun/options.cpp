// The command line: a table of the options that take a value.
#include "qlxrun/options.h"

namespace qlxrun {

// Turns the argument list into an Options value or a one-line fault, and holds the help text.
// Options that take a value are rows of a table pairing a name with the member it fills, so one
// piece of code parses them all; whatever is not an option is collected and must come to exactly
// one script. The first fault found ends the parsing.
const char *const kUsage =
    "usage: qlxrun [--wire WIRE] [--ini FILE] [--keys FILE] [--log FILE]\n"
    "              [--junit FILE] SCRIPT\n"
    "Runs SCRIPT on a serial wire without a screen: sends, expects the\n"
    "answers, and gives a verdict.\n"
    "  --wire WIRE   a device path, loop://, socket://HOST:PORT,\n"
    "                rfc2217://HOST:PORT or none (default: QLX_COM1, else\n"
    "                /dev/ttyS0)\n"
    "  --ini FILE    line settings from [ComSets] of FILE (default:\n"
    "                QLXTest.ini here, if present)\n"
    "  --keys FILE   hot keys for `send F1` ... (default: QLXTEST.KEY here)\n"
    "  --log FILE    append the wire log to FILE (default: QLX_WIRELOG, if set)\n"
    "  --junit FILE  write a JUnit XML report to FILE\n"
    "  -h, --help    this text;  --version  the version\n"
    "Steps, one a line: line 115200 8N1 | send \"AT\\r\" | send 1B 5B 41 |\n"
    "  send F1 | pace 2ms | expect \"OK\\r\\n\" 500ms | expect 06 ?? 03 2s |\n"
    "  expect cts on 1s | quiet 50ms | wait 100ms | dtr on|off | rts on|off |\n"
    "  break 250ms | case NAME     (# starts a comment)\n"
    "Exit: 0 every case passed, 1 a case failed, 2 usage, script or wire\n"
    "error, 130 / 143 on SIGINT / SIGTERM.\n";

ParsedOptions parse_options(const std::vector<std::string> &args) {
  Options o;
  struct Valued {
    const char *name;
    std::optional<std::string> Options::*field;
  };
  const Valued kValued[] = {{"--wire", &Options::wire},
                            {"--ini", &Options::ini},
                            {"--keys", &Options::keys},
                            {"--log", &Options::log},
                            {"--junit", &Options::junit}};
  std::vector<std::string> rest;
  bool options_end = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    // A lone - and an empty argument pass as script names, and so does everything after --, which
    // lets a script's name begin with a dash.
    if (options_end || a.empty() || a[0] != '-' || a == "-") {
      rest.push_back(a);
      continue;
    }
    if (a == "--") {
      options_end = true;
      continue;
    }
    if (a == "-h" || a == "--help") {
      o.help = true;
      continue;
    }
    if (a == "--version") {
      o.version = true;
      continue;
    }
    const Valued *known = nullptr;
    std::string value;
    bool have_value = false;
    for (const Valued &v : kValued) {
      const std::string name = v.name;
      // The name must match whole or be followed by =, so --inifile is not taken for --ini and
      // ends as unknown.
      if (a == name) {
        known = &v;
      } else if (a.rfind(name + "=", 0) == 0) {
        known = &v;
        value = a.substr(name.size() + 1);
        have_value = true;
      }
    }
    if (!known) return {std::nullopt, "unknown option '" + a + "'"};
    if (!have_value) {
      if (i + 1 >= args.size()) return {std::nullopt, std::string(known->name) + " needs a value"};
      // The next argument is the value whatever it looks like: --log --junit names a log file
      // "--junit". Moving i on keeps the loop from parsing it again.
      value = args[++i];
    }
    // Catches --log= as well as an empty next argument, so an option that is set never holds an
    // empty string.
    if (value.empty()) return {std::nullopt, std::string(known->name) + " needs a value"};
    if (o.*(known->field)) return {std::nullopt, std::string(known->name) + " given twice"};
    o.*(known->field) = value;
  }
  // Help and version need no script, but a faulty option anywhere on the line has already returned
  // its fault.
  if (o.help || o.version) return {o, {}};
  if (rest.empty()) return {std::nullopt, "no script given"};
  if (rest.size() > 1) return {std::nullopt, "one script at a time ('" + rest[1] + "' is one too many)"};
  o.script = rest[0];
  return {o, {}};
}

}  // namespace qlxrun
