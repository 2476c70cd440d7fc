// The line rules of INI-style settings files: how a text splits into
// lines, which line is a section header, which is a key line of a key, how
// a value comes out of its quotes and how a value reads as a number.
//
// - A line ends at a line feed; a carriage return right before it belongs
//   to the line end, not the text.  The last line needs no line feed.
// - A header is "[" after optional white space (blank and 0x09-0x0D) and
//   a "]" later on; the name is what lies between "[" and the first "]",
//   blanks included.
// - A key line has its key from the first column up to its first "=", and
//   its value after it; a line starting with ";" is a comment.
// - Names match when they have the same length and equal letters, ASCII
//   case aside.
// - A value whose first non-blank character is a quote (" or ') that comes
//   again later is the text between the first and the last of them.
// - A number is optional white space, an optional sign and the digits up to
//   the first other character (none: 0), held in 16 bits (larger values
//   wrap).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace formats {

struct IniLine {
  std::string text;
  std::string end;  // "\n", "\r\n", or "" for a last line without a line feed
};
std::vector<IniLine> split_ini_lines(std::string_view data);

bool is_ini_blank(char c);
bool same_ini_name(std::string_view a, std::string_view b);

// Where the name of a header line starts and how long it is.
struct IniSectionName {
  size_t start;
  size_t length;
};
std::optional<IniSectionName> ini_section_name(std::string_view line);
bool is_ini_section_line(std::string_view line);
bool is_ini_section(std::string_view line, std::string_view section);
// Where the value starts, if `line` is a key line of `key`.
std::optional<size_t> ini_key_value_start(std::string_view line, std::string_view key);
std::string strip_ini_quotes(std::string_view value);
int16_t ini_number(std::string_view text);

// The value of `key` in the first section named `section` of a whole
// file's text, out of its quotes; nothing when the section or the key is
// not there.
std::optional<std::string> find_ini_value(std::string_view data, std::string_view section, std::string_view key);

}  // namespace formats
