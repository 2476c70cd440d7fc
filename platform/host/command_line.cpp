#include "host/command_line.h"

#include <cstring>

namespace host {

namespace {

constexpr const char kCom2[] = "--com2";

CommandLine refused(std::string fault) {
  CommandLine c;
  c.action = CommandLine::Action::refuse;
  c.fault = std::move(fault);
  return c;
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string> &args, const pc::ProgramInfo &program) {
  CommandLine c;
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    if (!options_ended) {
      if (a == "--help") {
        c.action = CommandLine::Action::help;
        return c;
      }
      if (a == "--version" && program.version) {
        c.action = CommandLine::Action::version;
        return c;
      }
    }
    if (!program.wire_arguments) continue;  // the program's own

    if (!options_ended && a == "--") {
      options_ended = true;
      continue;
    }
    if (!options_ended && a.rfind(kCom2, 0) == 0 && (a.size() == std::strlen(kCom2) || a[std::strlen(kCom2)] == '=')) {
      std::string wire;
      if (a.size() > std::strlen(kCom2)) {
        wire = a.substr(std::strlen(kCom2) + 1);
      } else if (i + 1 < args.size()) {
        wire = args[++i];
      }
      if (wire.empty())
        return refused(
            "option '--com2' needs a wire (a device path, loop://, socket://HOST:PORT, rfc2217://HOST:PORT or none)");
      c.com2 = wire;
      continue;
    }
    if (!options_ended && a.size() > 1 && a[0] == '-') return refused("unknown option '" + a + "'");
    if (a.empty()) return refused("an empty wire name for COM1");
    if (c.com1) return refused("one wire for COM1 only, but also '" + a + "'");
    c.com1 = a;
  }
  return c;
}

int answer_command_line(const CommandLine &line, const pc::ProgramInfo &program, std::FILE *out, std::FILE *err) {
  switch (line.action) {
    case CommandLine::Action::run: return -1;
    case CommandLine::Action::help:
      std::fputs(program.help, out);
      std::fflush(out);
      return 0;
    case CommandLine::Action::version:
      std::fprintf(out, "%s %s\n", program.name, program.version);
      std::fflush(out);
      return 0;
    case CommandLine::Action::refuse: {
      const char *help = program.help;
      const char *end = std::strchr(help, '\n');
      const int usage_len = end ? static_cast<int>(end - help) : static_cast<int>(std::strlen(help));
      std::fprintf(err, "%s: %s\n%.*s\nTry '%s --help' for more.\n", program.name, line.fault.c_str(), usage_len, help,
                   program.name);
      std::fflush(err);
      return 2;
    }
  }
  return -1;
}

}  // namespace host
