// INI-style profile files: reading a value by section and key, and writing
// one key line.
//
// Every call opens the file by its name and works through it line by line
// from the start; nothing is kept between calls.  Lines are read whole,
// however long, up to a line feed (a carriage return right before it is
// dropped); the last line needs no line feed.  A header is "[name]" after
// optional white space; a key line has its key from the first column up to
// the first "=", and a line starting with ";" is a comment.  Names compare
// without regard to ASCII case but must have the same length.
//
// Writing builds the whole new file in memory (each line ending in CR LF,
// every other line exactly as it was read) and hands it to pc::replace_file,
// which puts it in the old file's place in one step.  Design choice: a
// settings file is never left missing or half written, whether the program
// is killed during the save or the disk is full; a failed replacement
// changes nothing and gives 0.  A file that exists but cannot be read is
// not rewritten either (that would throw its contents away): the write
// gives 0.
#include "qlxtest/profile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dosfile.h"

namespace {

bool IsBlank(char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// A file opened for reading, closed on every way out.
class InputFile {
 public:
  explicit InputFile(const char *name) : f_(name ? std::fopen(name, "rb") : nullptr) {
    open_errno_ = f_ ? 0 : errno;
  }
  ~InputFile() {
    if (f_) std::fclose(f_);
  }
  InputFile(const InputFile &) = delete;
  InputFile &operator=(const InputFile &) = delete;

  bool is_open() const { return f_ != nullptr; }
  // Opening failed only because there is no such file.
  bool missing() const { return !f_ && open_errno_ == ENOENT; }
  bool failed() const { return f_ && std::ferror(f_); }

  // The next line without its line end; false at the end of the file.
  bool read_line(std::string *line) {
    line->clear();
    if (!f_) return false;
    bool any = false;
    int c;
    while ((c = std::getc(f_)) != EOF) {
      any = true;
      if (c == '\n') break;
      line->push_back(static_cast<char>(c));
    }
    if (!any) return false;
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return true;
  }

 private:
  std::FILE *f_;
  int open_errno_;
};

// The section name of a header line: where it starts and its length.
struct SectionName {
  size_t start;
  size_t length;
};

std::optional<SectionName> getSectionName(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  if (i == line.size() || line[i] != '[') return std::nullopt;
  const size_t start = i + 1;
  const size_t close = line.find(']', start);
  if (close == std::string_view::npos) return std::nullopt;
  return SectionName{start, close - start};
}

bool isSectionLine(std::string_view line) { return getSectionName(line).has_value(); }

bool matchSection(std::string_view line, std::string_view section) {
  const std::optional<SectionName> name = getSectionName(line);
  return name && SameName(line.substr(name->start, name->length), section);
}

bool findSection(InputFile &file, std::string_view section) {
  std::string line;
  while (file.read_line(&line)) {
    if (matchSection(line, section)) return true;
  }
  return false;
}

// Where the value starts, if the line is a key line of `key`.
std::optional<size_t> matchKey(std::string_view line, std::string_view key) {
  if (!line.empty() && line[0] == ';') return std::nullopt;
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  if (!SameName(line.substr(0, eq), key)) return std::nullopt;
  return eq + 1;
}

void stripQuotes(std::string *value) {
  size_t i = 0;
  while (i < value->size() && IsBlank((*value)[i])) ++i;
  if (i == value->size()) return;
  const char quote = (*value)[i];
  if (quote != '"' && quote != '\'') return;
  const size_t last = value->rfind(quote);
  if (last == i) return;
  *value = value->substr(i + 1, last - i - 1);
}

// Copies at most size - 1 characters of `text` (up to its first NUL) and
// terminates them; gives the number copied.
int CopyOut(std::string_view text, char *buffer, int size) {
  size_t n = text.find('\0');
  if (n == std::string_view::npos) n = text.size();
  if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

int findKeyValue(InputFile &file, std::string_view key, char *buffer, int size, bool unquote) {
  std::string line;
  while (file.read_line(&line)) {
    if (isSectionLine(line)) return -1;
    if (const std::optional<size_t> at = matchKey(line, key)) {
      std::string value = line.substr(*at);
      if (unquote) stripQuotes(&value);
      return CopyOut(value, buffer, size);
    }
  }
  return -1;
}

void writeKeyLine(std::string *out, const char *key, const char *value) {
  out->append(key);
  out->push_back('=');
  out->append(value);
  out->append("\r\n");
}

void WriteLine(std::string *out, std::string_view line) {
  out->append(line);
  out->append("\r\n");
}

bool HasText(const char *s) { return s != nullptr && *s != '\0'; }

}  // namespace

int getProfileString(const char *section, const char *key, const char *defval, char *buffer,
                     int size, const char *filename) {
  if (buffer == nullptr || size <= 0) return 0;
  if (section != nullptr && HasText(key)) {
    InputFile file(filename);
    if (file.is_open() && findSection(file, section)) {
      const int n = findKeyValue(file, key, buffer, size, true);
      if (n >= 0) return n;
    }
  }
  std::strncpy(buffer, defval ? defval : "", static_cast<size_t>(size - 1));
  buffer[size - 1] = '\0';
  return static_cast<int>(std::strlen(buffer));
}

int getProfileInt(const char *section, const char *key, int defval, const char *filename) {
  char deftext[16];
  std::snprintf(deftext, sizeof deftext, "%d", defval);
  char text[256];
  getProfileString(section, key, deftext, text, sizeof text, filename);

  const char *p = text;
  while (IsBlank(*p)) ++p;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  // Held in 16 bits: larger values wrap, as the settings' fields do.
  uint16_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) value = static_cast<uint16_t>(value * 10u + static_cast<unsigned>(*p - '0'));
  if (negative) value = static_cast<uint16_t>(0u - value);
  return static_cast<int16_t>(value);
}

int writeProfileString(const char *section, const char *key, const char *value,
                       const char *filename) {
  if (section == nullptr || !HasText(key) || value == nullptr || !HasText(filename)) return 0;

  InputFile file(filename);
  if (!file.is_open() && !file.missing()) return 0;
  std::vector<std::string> lines;
  for (std::string line; file.read_line(&line);) lines.push_back(line);
  if (file.failed()) return 0;

  std::string out;
  size_t i = 0;
  bool found = false;
  while (i < lines.size()) {
    WriteLine(&out, lines[i]);
    if (matchSection(lines[i++], section)) {
      found = true;
      break;
    }
  }
  if (!found) {
    out.push_back('[');
    out.append(section);
    out.append("]\r\n");
    writeKeyLine(&out, key, value);
  } else {
    while (i < lines.size() && !isSectionLine(lines[i])) {
      if (matchKey(lines[i], key)) {
        ++i;  // the old key line: the new one takes its place
        break;
      }
      WriteLine(&out, lines[i++]);
    }
    writeKeyLine(&out, key, value);
    for (; i < lines.size(); ++i) WriteLine(&out, lines[i]);
  }

  if (!pc::replace_file(filename, out.data(), out.size())) return 0;
  return static_cast<int>(std::strlen(value));
}
