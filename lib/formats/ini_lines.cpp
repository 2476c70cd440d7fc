// INI line rules: each a small function over one line's text, so the
// settings reader of qlxtest and the one of qlxrun read a file alike.
#include "formats/ini_lines.h"

namespace formats {

namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool is_ini_blank(char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

bool same_ini_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

std::vector<IniLine> split_ini_lines(std::string_view data) {
  std::vector<IniLine> lines;
  size_t at = 0;
  while (at < data.size()) {
    size_t lf = data.find('\n', at);
    const bool ended = lf != std::string_view::npos;
    if (!ended) lf = data.size();
    IniLine line{std::string(data.substr(at, lf - at)), ended ? "\n" : ""};
    if (ended && !line.text.empty() && line.text.back() == '\r') {
      line.text.pop_back();
      line.end = "\r\n";
    }
    lines.push_back(std::move(line));
    at = ended ? lf + 1 : lf;
  }
  return lines;
}

std::optional<IniSectionName> ini_section_name(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && is_ini_blank(line[i])) ++i;
  if (i == line.size() || line[i] != '[') return std::nullopt;
  const size_t start = i + 1;
  const size_t close = line.find(']', start);
  if (close == std::string_view::npos) return std::nullopt;
  return IniSectionName{start, close - start};
}

bool is_ini_section_line(std::string_view line) { return ini_section_name(line).has_value(); }

bool is_ini_section(std::string_view line, std::string_view section) {
  const std::optional<IniSectionName> name = ini_section_name(line);
  return name && same_ini_name(line.substr(name->start, name->length), section);
}

std::optional<size_t> ini_key_value_start(std::string_view line, std::string_view key) {
  if (!line.empty() && line[0] == ';') return std::nullopt;
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  if (!same_ini_name(line.substr(0, eq), key)) return std::nullopt;
  return eq + 1;
}

std::string strip_ini_quotes(std::string_view value) {
  size_t i = 0;
  while (i < value.size() && is_ini_blank(value[i])) ++i;
  if (i == value.size()) return std::string(value);
  const char quote = value[i];
  if (quote != '"' && quote != '\'') return std::string(value);
  const size_t last = value.rfind(quote);
  if (last == i) return std::string(value);
  return std::string(value.substr(i + 1, last - i - 1));
}

int16_t ini_number(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && is_ini_blank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  uint16_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = static_cast<uint16_t>(value * 10u + static_cast<unsigned>(text[i] - '0'));
  if (negative) value = static_cast<uint16_t>(0u - value);
  return static_cast<int16_t>(value);
}

std::optional<std::string> find_ini_value(std::string_view data, std::string_view section, std::string_view key) {
  const std::vector<IniLine> lines = split_ini_lines(data);
  size_t i = 0;
  while (i < lines.size() && !is_ini_section(lines[i].text, section)) ++i;
  if (i == lines.size()) return std::nullopt;
  for (++i; i < lines.size() && !is_ini_section_line(lines[i].text); ++i) {
    if (const std::optional<size_t> at = ini_key_value_start(lines[i].text, key))
      return strip_ini_quotes(std::string_view(lines[i].text).substr(*at));
  }
  return std::nullopt;
}

}  // namespace formats
