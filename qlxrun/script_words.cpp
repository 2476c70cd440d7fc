// Splitting a script line: a small scanner over the line's bytes.  A quote
// opens a text that runs to the same quote; `#` anywhere else ends the line.
#include "qlxrun/script_words.h"

#include <charconv>

namespace qlxrun {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Gives -1 for anything but a hex digit, which callers test before they combine two digits.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct SimpleEscape {
  char letter;
  uint8_t byte;
};
// Looked up before the \x and octal forms, so no entry may be x or a digit from 0 to 7. \0 is not
// here because the octal branch reads it.
constexpr SimpleEscape kEscapes[] = {
    {'n', '\n'}, {'r', '\r'}, {'t', '\t'},  {'a', 0x07}, {'b', 0x08},  {'f', 0x0C},
    {'v', 0x0B}, {'e', 0x1B}, {'\\', '\\'}, {'"', '"'},  {'\'', '\''},
};

// The escape at `line[i]` (just after the backslash): its byte and how many
// characters it took, or a fault.
bool read_escape(std::string_view line, size_t i, uint8_t *byte, size_t *used, std::string *fault) {
  if (i >= line.size()) {
    *fault = "a backslash ends the line";
    return false;
  }
  const char c = line[i];
  for (const SimpleEscape &e : kEscapes) {
    if (e.letter == c) {
      *byte = e.byte;
      *used = 1;
      return true;
    }
  }
  if (c == 'x') {
    // Exactly two digits are taken, so \x414 is the byte 41 followed by the character 4. The
    // bounds tests turn a line that ends early into the same fault as a wrong digit.
    const int hi = i + 1 < line.size() ? hex_value(line[i + 1]) : -1;
    const int lo = i + 2 < line.size() ? hex_value(line[i + 2]) : -1;
    if (hi < 0 || lo < 0) {
      *fault = "\\x takes two hex digits";
      return false;
    }
    *byte = static_cast<uint8_t>(hi << 4 | lo);
    *used = 3;
    return true;
  }
  if (c >= '0' && c <= '7') {
    unsigned value = 0;
    size_t n = 0;
    // Stops at three digits or at the first that is not octal: \101 is 65, and \18 is the byte 1
    // followed by the character 8.
    while (n < 3 && i + n < line.size() && line[i + n] >= '0' && line[i + n] <= '7')
      value = value * 8 + static_cast<unsigned>(line[i + n++] - '0');
    // Three octal digits reach 511, so \400 (256) must be refused rather than cut to a byte.
    if (value > 0xFF) {
      *fault = "octal escape over \\377";
      return false;
    }
    *byte = static_cast<uint8_t>(value);
    *used = n;
    return true;
  }
  *fault = std::string("unknown escape \\") + c;
  return false;
}

}  // namespace

// Walks the line once, each pass skipping a blank or taking a whole word. On a fault it returns at
// once, with `text` empty and just the words before the fault, so callers must look at `fault`
// first.
LineWords split_line(std::string_view line) {
  LineWords out;
  size_t i = 0;
  size_t text_end = 0;
  while (i < line.size()) {
    if (is_blank(line[i])) {
      ++i;
      continue;
    }
    // Seen only between words; a # inside quotes is consumed by the loop below.
    if (line[i] == '#') break;
    const size_t start = i;
    Word word;
    if (line[i] == '"' || line[i] == '\'') {
      const char quote = line[i++];
      word.quoted = true;
      bool closed = false;
      while (i < line.size()) {
        const char c = line[i];
        if (c == quote) {
          closed = true;
          ++i;
          break;
        }
        if (c == '\\') {
          uint8_t byte = 0;
          size_t used = 0;
          if (!read_escape(line, i + 1, &byte, &used, &out.fault)) return out;
          word.bytes.push_back(byte);
          // Steps over the backslash and what the escape used. An escaped quote mark is passed
          // this way and never reaches the test for the closing one.
          i += 1 + used;
          continue;
        }
        word.bytes.push_back(static_cast<uint8_t>(c));
        ++i;
      }
      if (!closed) {
        out.fault = std::string("the text opened with ") + quote + " is not closed";
        return out;
      }
      // Refuses "AT"0D, where two words run together; a comment may follow the quote directly.
      if (i < line.size() && !is_blank(line[i]) && line[i] != '#') {
        out.fault = "a blank must follow the closing quote";
        return out;
      }
    } else {
      while (i < line.size() && !is_blank(line[i]) && line[i] != '#') ++i;
    }
    word.raw = std::string(line.substr(start, i - start));
    // Moves only at the end of a word, so trailing blanks and the comment stay out of `text`.
    text_end = i;
    out.words.push_back(std::move(word));
  }
  size_t text_start = 0;
  while (text_start < text_end && is_blank(line[text_start])) ++text_start;
  out.text = std::string(line.substr(text_start, text_end - text_start));
  return out;
}

std::optional<uint8_t> hex_byte(std::string_view word) {
  if (word.size() != 2) return std::nullopt;
  const int hi = hex_value(word[0]), lo = hex_value(word[1]);
  if (hi < 0 || lo < 0) return std::nullopt;
  return static_cast<uint8_t>(hi << 4 | lo);
}

bool all_hex_digits(std::string_view word) {
  if (word.empty()) return false;
  for (char c : word)
    if (hex_value(c) < 0) return false;
  return true;
}

TimeWord read_time(std::string_view word) {
  struct Unit {
    const char *name;
    int64_t us;
  };
  constexpr Unit kUnits[] = {{"us", 1}, {"ms", 1000}, {"s", 1000000}};
  // A day in microseconds, 86400000000, which needs 64 bits.
  constexpr int64_t kMaxUs = int64_t(24) * 3600 * 1000000;
  size_t digits = 0;
  while (digits < word.size() && word[digits] >= '0' && word[digits] <= '9') ++digits;
  if (digits == 0) return {std::nullopt, "'" + std::string(word) + "' is not a time (a number and ms, s or us)"};
  // The unit is all that follows the digits and must match exactly: 1.5s has the unit ".5s" and
  // 5MS has "MS", and both are refused.
  const std::string_view unit = word.substr(digits);
  if (unit.empty())
    return {std::nullopt, "the time '" + std::string(word) + "' needs its unit (" + std::string(word) + "ms, " +
                              std::string(word) + "s)"};
  for (const Unit &u : kUnits) {
    if (unit != u.name) continue;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + digits, value);
    // Dividing the limit avoids an overflow in the multiplication below: for s it is 86400, so
    // 86400s passes and 86401s does not. Digits too many for 64 bits fail in from_chars and get
    // the same fault.
    if (error != std::errc() || end != word.data() + digits || value > kMaxUs / u.us)
      return {std::nullopt, "the time '" + std::string(word) + "' is longer than a day"};
    return {Duration(value * u.us), {}};
  }
  return {std::nullopt, "unknown time unit '" + std::string(unit) + "' (us, ms or s)"};
}

}  // namespace qlxrun
