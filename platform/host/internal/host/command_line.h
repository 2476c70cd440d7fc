// The options the platform answers for every program, read at boot before
// anything is started.
//
// How it works: parse_command_line is pure (the arguments after the
// program's name in, a decision out), so a table of command lines tests it.
// Every program has --help (the ProgramInfo's help text on standard output,
// exit 0) and, when it has a version, --version ("NAME VERSION", exit 0).
// A program with wire arguments (qlxtest) also takes one optional non-option
// argument, COM1's wire, and --com2 WIRE (or --com2=WIRE); both take
// precedence over QLX_COM1 / QLX_COM2.  There any other option, a missing
// wire or a second non-option argument is refused: the fault and the usage
// line on standard error, exit 2.  "--" ends the options.  The options are
// taken in order, so the first of --help, --version or a fault decides.
// Any other program reads its arguments itself (keydemo's port choice):
// everything but --help and --version is left to it.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "pc/program.h"

namespace host {

struct CommandLine {
  enum class Action { run, help, version, refuse };
  Action action = Action::run;
  std::optional<std::string> com1;  // from the command line; unset: the environment's
  std::optional<std::string> com2;
  std::string fault;  // Action::refuse: what was wrong, for the user
};

// `args` without the program's own name (argv[1] onwards).
CommandLine parse_command_line(const std::vector<std::string> &args, const pc::ProgramInfo &program);

// Answers help, version and refusal on `out` / `err`; returns the exit code,
// or -1 when the program is to run.
int answer_command_line(const CommandLine &line, const pc::ProgramInfo &program, std::FILE *out, std::FILE *err);

}  // namespace host
