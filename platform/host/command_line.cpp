#include "host/command_line.h"

#include <cstring>

#include "formats/rate_slots.h"
#include "host/serial_wire.h"
#include "host/wire_url.h"

namespace host {

namespace {

using Action = CommandLine::Action;
using Arguments = pc::ProgramInfo::Arguments;

constexpr const char kWireValue[] = "a wire (a device path, loop://, socket://HOST:PORT, rfc2217://HOST:PORT or none)";
constexpr const char *kPortName[2] = {"COM1", "COM2"};
constexpr const char *kPortVariable[2] = {"QLX_COM1", "QLX_COM2"};

// The fault of a wire named on the command line, naming the argument (what
// it is for, and the word as given); none when it is well-formed.
Fault wire_fault(const std::string &argument, const std::string &wire) {
  const Fault fault = check_wire_url(wire);
  return fault ? Fault(argument + " '" + wire + "': " + fault.text()) : fault;
}

// The wire of port 0 (COM1) or 1 (COM2) as a word of the command line.
Fault set_wire(CommandLine *c, int port, const std::string &wire) {
  Fault fault = wire_fault(std::string(kPortName[port]) + "'s wire", wire);
  if (!fault) (port == 0 ? c->com1 : c->com2) = wire;
  return fault;
}

// An option: its names, the programs that have it, and what it does to the
// command line (a fault, or none).  One that takes a value has it as the
// next word or after "=" (--com2 WIRE, --com2=WIRE).
struct Option {
  const char *name;        // "--com2"
  const char *short_name;  // "-h"; nullptr: none
  const char *value;       // what the value is, for the user; nullptr: it takes none
  bool (*has)(const pc::ProgramInfo &);
  Fault (*apply)(CommandLine *, const std::string &value);
};

bool every_program(const pc::ProgramInfo &) { return true; }
bool with_version(const pc::ProgramInfo &p) { return p.version != nullptr; }
// qlxtest and qlxtest-cn.
bool serial_terminal(const pc::ProgramInfo &p) { return p.arguments == Arguments::kWires; }

Fault ask_help(CommandLine *c, const std::string &) {
  c->action = Action::kHelp;
  return {};
}

Fault ask_version(CommandLine *c, const std::string &) {
  c->action = Action::kVersion;
  return {};
}

Fault set_com2(CommandLine *c, const std::string &wire) {
  Fault fault = wire_fault("--com2", wire);
  if (!fault) c->com2 = wire;
  return fault;
}

// The rate slots for the run: one to four exact rates (formats/rate_slots.h).
Fault set_rates(CommandLine *c, const std::string &text) {
  const formats::RateSlotsResult parsed = formats::parse_rate_slots(text);
  if (!parsed.slots) return Fault("rates: " + parsed.fault);
  c->rates = *parsed.slots;
  return {};
}

constexpr Option kOptions[] = {
    {"--help", "-h", nullptr, every_program, ask_help},
    {"--version", nullptr, nullptr, with_version, ask_version},
    {"--com2", nullptr, kWireValue, serial_terminal, set_com2},
    {"--rates", nullptr, "rates (R0,R1,R2,R3, each 115200 / n for a whole n)", serial_terminal, set_rates},
};

// The option `word` names (with its value after "=", if any), or nullptr.
const Option *find_option(const std::string &word, const pc::ProgramInfo &program,
                          std::optional<std::string> *inline_value) {
  for (const Option &o : kOptions) {
    if (!o.has(program)) continue;
    if (word == o.name || (o.short_name && word == o.short_name)) return &o;
    const size_t n = std::strlen(o.name);
    if (o.value && word.size() > n && word.compare(0, n, o.name) == 0 && word[n] == '=') {
      *inline_value = word.substr(n + 1);
      return &o;
    }
  }
  return nullptr;
}

// Whether keydemo's first word names a wire rather than a port.
bool names_a_wire(const std::string &word) {
  return word == "none" || has_url_scheme(word) || word.find('/') != std::string::npos;
}

// The words that are no option, one at a time, as the program takes them.
class Words {
 public:
  explicit Words(Arguments arguments) : arguments_(arguments) {}

  Fault take(CommandLine *c, const std::string &word) {
    const int n = count_++;
    if (arguments_ == Arguments::kWires) {
      if (n == 0) return set_wire(c, 0, word);
      return Fault("one wire for COM1 only, but also '" + word + "'");
    }
    // Arguments::kPortAndWire
    if (n == 0 && (word.empty() || word[0] == '2' || !names_a_wire(word))) {
      port_ = !word.empty() && word[0] == '2' ? 1 : 0;
      return {};
    }
    if (n == 0 || (n == 1 && !wire_named_)) {
      wire_named_ = true;
      return set_wire(c, port_, word);
    }
    return Fault("one wire only, but also '" + word + "'");
  }

 private:
  const Arguments arguments_;
  int count_ = 0;
  int port_ = 0;
  bool wire_named_ = false;
};

CommandLine refused(Fault fault) {
  CommandLine c;
  c.action = Action::kRefuse;
  c.fault = std::move(fault);
  return c;
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string> &args, const pc::ProgramInfo &program) {
  CommandLine c;
  Words words(program.arguments);
  const bool checked = program.arguments != Arguments::kOwn;
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    if (!options_ended) {
      std::optional<std::string> value;
      if (const Option *o = find_option(a, program, &value)) {
        if (o->value && !value && i + 1 < args.size()) value = args[++i];
        if (o->value && (!value || value->empty()))
          return refused(Fault("option '" + std::string(o->name) + "' needs " + o->value));
        if (Fault fault = o->apply(&c, value.value_or(""))) return refused(std::move(fault));
        if (c.action != Action::kRun) return c;
        continue;
      }
    }
    if (!checked) continue;  // the program's own
    if (!options_ended && a == "--" && program.arguments == Arguments::kWires) {
      options_ended = true;
      continue;
    }
    if (!options_ended && a.size() > 1 && a[0] == '-') return refused(Fault("unknown option '" + a + "'"));
    if (Fault fault = words.take(&c, a)) return refused(std::move(fault));
  }
  return c;
}

int answer_command_line(const CommandLine &line, const pc::ProgramInfo &program, std::FILE *out, std::FILE *err) {
  switch (line.action) {
    case Action::kRun: return -1;
    case Action::kHelp:
      std::fputs(program.help, out);
      std::fflush(out);
      return 0;
    case Action::kVersion:
      std::fprintf(out, "%s %s\n", program.name, program.version);
      std::fflush(out);
      return 0;
    case Action::kRefuse: {
      const char *help = program.help;
      const char *end = std::strchr(help, '\n');
      const int usage_len = end ? static_cast<int>(end - help) : static_cast<int>(std::strlen(help));
      std::fprintf(err, "%s: %s\n%.*s\nTry '%s --help' for more.\n", program.name, line.fault.text().c_str(), usage_len,
                   help, program.name);
      std::fflush(err);
      return 2;
    }
  }
  return -1;
}

Fault environment_wire_fault(const CommandLine &line, const pc::ProgramInfo &program,
                             const std::function<const char *(const char *)> &lookup) {
  if (program.arguments == Arguments::kOwn) return {};
  for (int port = 0; port < 2; ++port) {
    if ((port == 0 ? line.com1 : line.com2).has_value()) continue;  // the command line's wins
    const char *value = lookup(kPortVariable[port]);
    if (!value || !*value) continue;  // the default wire
    if (const Fault fault = check_wire_url(value))
      return Fault(std::string(kPortVariable[port]) + "='" + value + "': " + fault.text());
  }
  return {};
}

}  // namespace host
