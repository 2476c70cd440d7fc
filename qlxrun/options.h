// qlxrun's command line:
//   qlxrun [--wire WIRE] [--ini FILE] [--keys FILE] [--log FILE] [--junit FILE] SCRIPT
// each option also as --name=VALUE; -h / --help and --version alone.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qlxrun {

struct Options {
  bool help = false;
  bool version = false;
  std::optional<std::string> wire, ini, keys, log, junit;
  std::string script;
};

struct ParsedOptions {
  std::optional<Options> options;
  std::string fault;  // a usage error, when there are no options
};

ParsedOptions parse_options(const std::vector<std::string> &args);

extern const char *const kUsage;

}  // namespace qlxrun
