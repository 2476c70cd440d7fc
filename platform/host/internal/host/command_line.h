// The command line as the platform reads it for every program, before
// anything is started.
//
// How it works: parse_command_line is pure (the arguments after the
// program's name in, a decision out), so a table of command lines tests it.
// The options are rows of one table (command_line.cpp), each naming the
// programs that have it: every program has -h / --help (the ProgramInfo's
// help text on standard output, exit 0) and, when it has a version,
// --version ("NAME VERSION", exit 0); qlxtest has --com2 WIRE (or
// --com2=WIRE) and --rates R0,R1,R2,R3 (one to four rates for the baud
// rate table's slots, each 115200 / n for a whole n; formats/rate_slots.h).  The words that are no option depend on the program
// (pc::ProgramInfo::Arguments):
// - qlxtest: one optional word, COM1's wire; "--" ends the options.
// - keydemo: [1|2] [WIRE].  A first word whose first character is "2"
//   chooses COM2; a first word that names a wire (a path with a "/", a URL,
//   "none") is COM1's wire; any other first word chooses COM1.  A word
//   after the port is the wire of the port chosen.
// - any other program reads its words itself; only -h, --help and
//   --version are answered.
// A wire named on the command line takes precedence over QLX_COM1 /
// QLX_COM2.  For qlxtest and keydemo an unknown option, a missing value, a
// word too many or a wire of a malformed form (check_wire_url) is refused:
// the fault and the usage line on standard error, exit 2.  The options are
// taken in order, so the first of --help, --version or a fault decides.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/fault.h"
#include "pc/program.h"
#include "pc/program_run.h"

namespace host {

struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kRefuse };
  Action action = Action::kRun;
  std::optional<std::string> com1;  // from the command line; unset: the environment's
  std::optional<std::string> com2;
  std::optional<pc::RateTable> rates;  // --rates; unset: the settings file's
  Fault fault;                         // Action::kRefuse: what was wrong, for the user
};

// `args` without the program's own name (argv[1] onwards).
CommandLine parse_command_line(const std::vector<std::string> &args, const pc::ProgramInfo &program);

// Answers help, version and refusal on `out` / `err`; returns the exit code,
// or -1 when the program is to run.
// What pc::command_line_rate_slots() gives the program (program_run.cpp);
// the boot sets it before the program's global objects are built.
void set_command_line_rate_slots(const std::optional<pc::RateTable> &slots);

int answer_command_line(const CommandLine &line, const pc::ProgramInfo &program, std::FILE *out, std::FILE *err);

// For a program whose command line names wires: the first of QLX_COM1 and
// QLX_COM2 (as `lookup` gives them, nullptr or empty for unset) that names
// a wire of a malformed form for a port the command line leaves to it, as
// "QLX_COM1='VALUE': what is wrong"; no fault when there is none.
Fault environment_wire_fault(const CommandLine &line, const pc::ProgramInfo &program,
                             const std::function<const char *(const char *)> &lookup);

}  // namespace host
