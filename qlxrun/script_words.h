// The words of one script line: bare words, quoted texts with their C-style
// escapes taken out, and where a comment begins.  Also the readers of the
// small forms inside words: a hex byte, a time with its unit.
//
// Escapes inside quotes: \n \r \t \0 \a \b \f \v \e \\ \" \' and \xHH (two
// hex digits), \NNN (one to three octal digits).  Either quote mark opens a
// text that the same mark closes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qlxrun/script.h"

namespace qlxrun {

struct Word {
  bool quoted = false;
  std::string raw;             // as written, quotes included
  std::vector<uint8_t> bytes;  // quoted: the text's bytes
};

struct LineWords {
  std::vector<Word> words;
  std::string text;   // the line without its comment, trimmed
  std::string fault;  // why the line could not be split; empty when it could
};

LineWords split_line(std::string_view line);

// "1B" -> 0x1B; nothing for anything but two hex digits.
std::optional<uint8_t> hex_byte(std::string_view word);
bool all_hex_digits(std::string_view word);

struct TimeWord {
  std::optional<Duration> time;
  std::string fault;
};
// "500ms", "2s", "250us"; at most a day.
TimeWord read_time(std::string_view word);

}  // namespace qlxrun
