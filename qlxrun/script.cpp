// The script parser: lines split into words (script_words.h), the first
// word looked up in a table of steps, each step's reader taking the rest.
#include "qlxrun/script.h"

#include <charconv>

#include "formats/key_names.h"
#include "formats/rate_slots.h"
#include "qlxrun/script_words.h"

namespace qlxrun {

namespace {

constexpr uint32_t kMaxRate = 4000000;

// Changes A to Z only, whatever the locale; bytes above 0x7F pass through as they are.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower(std::string_view s) {
  std::string out(s);
  for (char &c : out) c = ascii_lower(c);
  return out;
}

// The divisor an 8250 would run nearest to `rate` (exact for 115200 / n):
// the wire log times its bursts by it, and no wire here has a divisor latch.
uint16_t nearest_divisor(uint32_t rate) {
  if (const uint16_t exact = formats::rate_divisor(rate)) return exact;
  // Adding half the rate rounds to the nearest divisor instead of down: with a clock of 115200,
  // 31250 baud gives 130825 / 31250 = 4. A rate of 0 would divide by zero, so read_line refuses it
  // before calling here.
  const uint32_t d = (formats::kUartRateClock + rate / 2) / rate;
  // A rate far above the clock, such as 4000000, rounds to 0 and is raised to 1; the upper bound
  // keeps the narrowing to 16 bits from wrapping.
  return static_cast<uint16_t>(d < 1 ? 1 : d > 65535 ? 65535 : d);
}

using Args = std::vector<Word>;

// Each reader fills the step from the words after the step's name, or
// gives why it cannot.
using Reader = std::string (*)(const Args &args, Step &step);

std::string read_on_off(const Word &word, bool *on) {
  const std::string w = lower(word.raw);
  // Only the bare word counts, in either case: ON is taken, a quoted "on" is not. `*on` keeps its
  // value when the word is refused.
  if (!word.quoted && (w == "on" || w == "off")) {
    *on = w == "on";
    return {};
  }
  return "'" + word.raw + "' is neither on nor off";
}

std::string read_one_time(const Args &args, Step &step, const char *name) {
  if (args.size() != 1) return std::string(name) + " takes one time (" + name + " 100ms)";
  // A quoted time is refused here too: raw keeps the quote mark, so it does not begin with a
  // digit.
  const TimeWord t = read_time(args[0].raw);
  if (!t.time) return t.fault;
  step.time = *t.time;
  return {};
}

std::string read_line(const Args &args, Step &step) {
  if (args.size() != 2) return "line takes a rate and a frame (line 115200 8N1)";
  const std::string &rate_word = args[0].raw;
  uint32_t rate = 0;
  const auto [end, error] = std::from_chars(rate_word.data(), rate_word.data() + rate_word.size(), rate);
  // from_chars stops at the first character that is no digit, so comparing `end` is what refuses
  // 9600k. A number too large for 32 bits comes back as an error.
  if (error != std::errc() || end != rate_word.data() + rate_word.size() || rate == 0 || rate > kMaxRate)
    return "'" + rate_word + "' is not a rate (a whole number of baud up to " + std::to_string(kMaxRate) + ")";
  const std::string &frame = args[1].raw;
  static const std::string kParities = "NOEMS";
  // Clearing bit 0x20 makes a lower-case letter upper case, so 8n1 reads as 8N1. The length is
  // tested first because frame[1] may not exist; the 0 given for other lengths is never used, as
  // the next test refuses them.
  const size_t parity = frame.size() == 3 ? kParities.find(static_cast<char>(frame[1] & ~0x20)) : 0;
  if (frame.size() != 3 || frame[0] < '5' || frame[0] > '8' || parity == std::string::npos ||
      (frame[2] != '1' && frame[2] != '2'))
    return "'" + frame + "' is not a frame (5-8 data bits, N O E M or S, 1 or 2 stop bits: 8N1)";
  step.settings = pc::LineSettings{rate, nearest_divisor(rate), frame[0] - '0', kParities[parity], frame[2] - '0'};
  return {};
}

// Bytes of quoted texts and hex words, with `??` where `any` allows it.
std::string read_bytes(const Args &args, bool any, std::vector<int> *out) {
  // The order of the tests decides what a word means: two hex digits are a byte before they can be
  // a key name, so F1 among other words is the byte F1. Words before a refused one are already in
  // `out`, so a caller must drop the result on a fault.
  for (const Word &w : args) {
    if (w.quoted) {
      out->insert(out->end(), w.bytes.begin(), w.bytes.end());
    } else if (any && w.raw == "??") {
      out->push_back(kAnyByte);
    } else if (const std::optional<uint8_t> b = hex_byte(w.raw)) {
      out->push_back(*b);
    } else if (all_hex_digits(w.raw)) {
      return "a hex byte is two digits: '" + w.raw + "'";
    } else if (formats::is_key_name(w.raw)) {
      return "a key is sent on its own (send " + w.raw + ")";
    } else {
      return "'" + w.raw + "' is not a quoted text or a hex byte" + (any ? " or ??" : "");
    }
  }
  // Reached with words present when the quoted texts are all empty, as in send "".
  if (out->empty()) return "no bytes given";
  return {};
}

// A lone word that names a function key is that key, though F1 ... F9
// read as hex bytes too (a byte F1 alone is "\xF1"); any other name stands
// alone as well; everything else is bytes.
std::string read_send(const Args &args, Step &step) {
  if (args.empty()) return "send takes a text, hex bytes or a key (send \"AT\\r\", send 1B 41, send F1)";
  if (args.size() == 1 && !args[0].quoted) {
    const std::string &word = args[0].raw;
    if (formats::function_key_named(word) || (!hex_byte(word) && formats::is_key_name(word))) {
      step.key = word;
      return {};
    }
    const bool letter = !word.empty() && ((word[0] >= 'A' && word[0] <= 'Z') || (word[0] >= 'a' && word[0] <= 'z'));
    // Words such as 5 or 123 go on to read_bytes, which answers that a hex byte is two digits. ABC
    // starts with a letter and is longer than two, so it is reported as an unknown key, with the
    // hex rule added as a hint.
    if (!hex_byte(word) && (!all_hex_digits(word) || (letter && word.size() > 2)))
      return "unknown key name '" + word + "'" + (all_hex_digits(word) ? " (a hex byte is two digits)" : "");
  }
  std::vector<int> bytes;
  if (std::string fault = read_bytes(args, false, &bytes); !fault.empty()) return fault;
  // The narrowing loses nothing: with `any` false, read_bytes gives no kAnyByte, only values from
  // 0 to 255.
  for (int b : bytes) step.bytes.push_back(static_cast<uint8_t>(b));
  return {};
}

std::string read_expect(const Args &args, Step &step) {
  if (args.empty()) return "expect takes bytes and a time (expect \"OK\" 500ms)";
  const TimeWord t = read_time(args.back().raw);
  if (!t.time) {
    // Chooses the more useful fault. In expect "OK" 500 the last word looks like a time without
    // its unit, so read_time's own fault is given; in expect 0D 0A it is a hex byte, so the time
    // is what is lacking.
    if (!args.back().quoted && !args.back().raw.empty() && args.back().raw[0] >= '0' && args.back().raw[0] <= '9' &&
        !hex_byte(args.back().raw))
      return t.fault;
    return "expect needs a time limit after what it waits for (expect \"OK\" 500ms)";
  }
  step.time = *t.time;
  const Args what(args.begin(), args.end() - 1);
  struct Input {
    const char *name;
    ModemInput input;
  };
  constexpr Input kInputs[] = {
      {"cts", ModemInput::cts}, {"dsr", ModemInput::dsr}, {"dcd", ModemInput::dcd}, {"ri", ModemInput::ri}};
  // A quoted "cts" is three bytes to wait for, not the modem input.
  if (!what.empty() && !what[0].quoted) {
    for (const Input &in : kInputs) {
      if (lower(what[0].raw) != in.name) continue;
      if (what.size() != 2) return std::string("expect ") + in.name + " takes on or off and a time";
      // parse_script has set the kind to expect from the table; it changes here because both forms
      // share one step name.
      step.kind = StepKind::expect_input;
      step.input = in.input;
      return read_on_off(what[1], &step.on);
    }
  }
  if (what.empty()) return "expect needs something to wait for before its time";
  // Joins the words as written, with one blank between them whatever the script had, so failure
  // lines can quote the pattern.
  for (size_t i = 0; i < what.size(); ++i) step.what += (i ? " " : "") + what[i].raw;
  return read_bytes(what, true, &step.pattern);
}

std::string read_pace(const Args &args, Step &step) { return read_one_time(args, step, "pace"); }
std::string read_quiet(const Args &args, Step &step) { return read_one_time(args, step, "quiet"); }
std::string read_wait(const Args &args, Step &step) { return read_one_time(args, step, "wait"); }
std::string read_break(const Args &args, Step &step) { return read_one_time(args, step, "break"); }

std::string read_modem(const Args &args, Step &step) {
  // dtr and rts share this reader, so the kind must be set before it is called.
  const char *name = step.kind == StepKind::dtr ? "dtr" : "rts";
  if (args.size() != 1) return std::string(name) + " takes on or off";
  return read_on_off(args[0], &step.on);
}

struct StepName {
  const char *name;
  StepKind kind;
  Reader reader;
};
// A new step needs a row here. Names are lower case because parse_script lowers the script's word
// before comparing.
constexpr StepName kSteps[] = {
    {"line", StepKind::line, read_line},         {"send", StepKind::send, read_send},
    {"pace", StepKind::pace, read_pace},         {"expect", StepKind::expect, read_expect},
    {"quiet", StepKind::quiet, read_quiet},      {"wait", StepKind::wait, read_wait},
    {"dtr", StepKind::dtr, read_modem},          {"rts", StepKind::rts, read_modem},
    {"break", StepKind::line_break, read_break},
};

ParsedScript error(int line, std::string message) { return {std::nullopt, ScriptError{line, std::move(message)}}; }

}  // namespace

const char *input_name(ModemInput input) {
  // Indexed by the enum's value, so the order must stay that of ModemInput.
  constexpr const char *kNames[] = {"cts", "dsr", "dcd", "ri"};
  return kNames[static_cast<int>(input)];
}

std::string time_text(Duration time) {
  const int64_t us = time.count();
  // The largest unit that leaves no fraction is used: 2000000 us is "2 s", but 1500000 us is "1500
  // ms". Zero falls to the next line and reads "0 ms".
  if (us >= 1000000 && us % 1000000 == 0) return std::to_string(us / 1000000) + " s";
  if (us % 1000 == 0) return std::to_string(us / 1000) + " ms";
  return std::to_string(us) + " us";
}

ParsedScript parse_script(std::string_view text, const std::string &default_case) {
  if (text.size() > kMaxScriptBytes) return error(0, "larger than 1 MiB");
  Script script;
  int number = 0;
  size_t at = 0;
  while (at < text.size()) {
    ++number;
    size_t lf = text.find('\n', at);
    // The last line may lack its newline. `at` then ends up one past the text, which ends the
    // loop.
    if (lf == std::string_view::npos) lf = text.size();
    std::string_view line = text.substr(at, lf - at);
    at = lf + 1;
    // Taken off before the length is tested, so a CRLF file has the same line limit as an LF one.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > kMaxLineBytes) return error(number, "line longer than 4096 bytes");
    LineWords words = split_line(line);
    if (!words.fault.empty()) return error(number, words.fault);
    if (words.words.empty()) continue;
    const Word &first = words.words[0];
    // A quoted first word gets an empty name, which matches no step, so it ends as an unknown
    // step.
    const std::string name = first.quoted ? std::string() : lower(first.raw);
    if (name == "case") {
      // The name is cut from the line's text, not joined from its words, so inner blanks and quote
      // marks stay as written.
      size_t start = words.text.find_first_of(" \t");
      std::string case_name = start == std::string::npos ? "" : words.text.substr(start);
      const size_t b = case_name.find_first_not_of(" \t");
      case_name = b == std::string::npos ? "" : case_name.substr(b);
      if (case_name.empty()) return error(number, "case needs a name");
      script.cases.push_back(Case{case_name, number, {}});
      continue;
    }
    const StepName *known = nullptr;
    for (const StepName &s : kSteps)
      if (name == s.name) known = &s;
    if (!known) return error(number, "unknown step '" + first.raw + "'");
    Step step;
    step.kind = known->kind;
    step.line = number;
    step.text = words.text;
    const Args args(words.words.begin() + 1, words.words.end());
    if (std::string fault = known->reader(args, step); !fault.empty()) return error(number, fault);
    // Made only once a step has been read, and only while there is no case at all. A script of
    // blank lines and comments therefore parses to no cases.
    if (script.cases.empty()) script.cases.push_back(Case{default_case, 0, {}});
    script.cases.back().steps.push_back(std::move(step));
  }
  return {std::move(script), {}};
}

}  // namespace qlxrun
