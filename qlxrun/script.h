// A qlxrun script: one step a line, read whole before anything is sent.
//
//   line 115200 8N1          rate and frame (5-8 data bits, N O E M S, 1 or 2 stop bits)
//   send "AT\r" | 1B 5B 41 | F1    text, hex bytes, or the hot key bound to a key
//   pace 2ms                 a gap after every byte sent from then on
//   expect "OK\r\n" 500ms    these bytes (?? any byte) within the time; bytes before them are skipped
//   expect cts on 1s         a modem input (cts, dsr, dcd, ri) on or off within the time
//   quiet 50ms               nothing arrives for that time
//   wait 100ms
//   dtr on|off, rts on|off, break 250ms
//   case NAME                starts a test case
//
// `#` outside quotes starts a comment; blank lines are allowed.  Steps
// before the first `case` belong to a case named after the script.  Times
// are whole numbers with a unit (us, ms, s).  A script is at most 1 MiB and
// a line at most 4096 bytes; anything the parser does not take is an error
// naming its line.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/serial_line.h"

namespace qlxrun {

using Duration = std::chrono::microseconds;

constexpr size_t kMaxScriptBytes = 1 << 20;
constexpr size_t kMaxLineBytes = 4096;
constexpr int kAnyByte = -1;  // `??` in a pattern

enum class StepKind { line, send, pace, expect, expect_input, quiet, wait, dtr, rts, line_break };
enum class ModemInput { cts, dsr, dcd, ri };

struct Step {
  StepKind kind = StepKind::wait;
  int line = 0;                 // in the script, from 1
  std::string text;             // the step as written, without its comment
  std::string what;             // expect, quiet: the pattern as written ("\"OK\\r\\n\"")
  pc::LineSettings settings{};  // line
  std::vector<uint8_t> bytes;   // send
  std::string key;              // send: the key's name as written ("F1"), empty for bytes
  std::vector<int> pattern;     // expect: bytes, kAnyByte for ??
  ModemInput input = ModemInput::cts;
  bool on = false;  // dtr, rts, expect_input
  Duration time{};  // pace, expect, expect_input, quiet, wait, line_break
};

struct Case {
  std::string name;
  int line = 0;  // of its `case` step; 0 for the steps before the first
  std::vector<Step> steps;
};

struct Script {
  std::vector<Case> cases;
};

struct ScriptError {
  int line = 0;  // 0: the script as a whole
  std::string message;
};

struct ParsedScript {
  std::optional<Script> script;
  ScriptError error;  // when there is no script
};

// `default_case`: the name of the case of steps before the first `case`.
ParsedScript parse_script(std::string_view text, const std::string &default_case);

// The name of a modem input as the script writes it ("cts").
const char *input_name(ModemInput input);
// A time as a failure line says it: "500 ms", "2 s", "250 us".
std::string time_text(Duration time);

}  // namespace qlxrun
