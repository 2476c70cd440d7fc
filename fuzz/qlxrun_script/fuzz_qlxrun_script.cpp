// Fuzzes qlxrun's script parser on arbitrary text.
//
// Checked: a script is either parsed or refused with a line inside the text
// (0 only for the size limit); a parsed script's steps lie on lines of the
// text in order, each with a time of at most a day, a pattern or bytes where
// its kind needs them, and data bits, parity and stop bits of a frame.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "qlxrun/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  int lines = 1;
  for (char c : text) lines += c == '\n';
  const qlxrun::ParsedScript p = qlxrun::parse_script(text, "fuzz");
  if (!p.script) {
    if (p.error.message.empty() || p.error.line < 0 || p.error.line > lines) std::abort();
    if (p.error.line == 0 && size <= qlxrun::kMaxScriptBytes) std::abort();
    return 0;
  }
  int last = 0;
  for (const qlxrun::Case &c : p.script->cases) {
    if (c.name.empty()) std::abort();
    for (const qlxrun::Step &s : c.steps) {
      if (s.line <= last || s.line > lines) std::abort();
      last = s.line;
      if (s.time.count() < 0 || s.time > std::chrono::hours(24)) std::abort();
      if (s.kind == qlxrun::StepKind::expect && s.pattern.empty()) std::abort();
      if (s.kind == qlxrun::StepKind::send && s.bytes.empty() == s.key.empty()) std::abort();
      if (s.kind == qlxrun::StepKind::line &&
          (s.settings.data_bits < 5 || s.settings.data_bits > 8 || s.settings.rate == 0 ||
           std::string("NOEMS").find(s.settings.parity) == std::string::npos ||
           (s.settings.stop_bits != 1 && s.settings.stop_bits != 2)))
        std::abort();
    }
  }
  return 0;
}
