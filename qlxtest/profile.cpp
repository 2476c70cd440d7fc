// INI-style profile files: reading a value by section and key, and writing
// key lines.
//
// Every call reads the file by its name from the start; nothing is kept
// between calls.  Lines are read whole, however long, up to a line feed (a
// carriage return right before it is dropped); the last line needs no line
// feed.  A header is "[name]" after optional white space; a key line has its
// key from the first column up to the first "=", and a line starting with
// ";" is a comment.  Names compare without regard to ASCII case but must
// have the same length.  Only a regular file of at most 1 MiB is read (a
// FIFO, a device or a larger file counts as one that cannot be read).
//
// Writing changes the lines in memory, every key of one call in turn, and
// hands the whole new file to pc::replace_file, which puts it in the old
// file's place in one step.  Design choice: a settings file is never left
// missing or half written, nor with some keys old and some new, whether the
// program is killed during the save or the disk is full; a failed
// replacement changes nothing.  A changed or added line ends in CR LF; every
// other line keeps its bytes, line end included, so a settings file shared
// with other tools changes only where a key changed.  A file that exists but
// cannot be read is not rewritten either (that would throw its contents
// away), nor is a file that would grow past 1 MiB.
#include "qlxtest/profile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/ini_lines.h"
#include "pc/dosfile.h"

namespace {

// The largest settings file the program takes; a larger one is refused
// like one that cannot be read (a settings file is a few lines long, and a
// huge one would hold the screen up at every save).
constexpr size_t kMaxFileSize = 1 << 20;

// One line of the file: its text and the bytes that ended it ("\n",
// "\r\n", or nothing for a last line without a line feed).
using Line = formats::IniLine;

// The whole file, split into lines as it was read.
class InputFile {
 public:
  explicit InputFile(const char *name) {
    std::string data;
    result_ = pc::read_regular_file(name, kMaxFileSize, data);
    if (result_ != pc::ReadResult::kOk) return;
    lines_ = formats::split_ini_lines(data);
  }

  bool is_open() const { return result_ == pc::ReadResult::kOk; }
  // Opening failed only because there is no such file.
  bool missing() const { return result_ == pc::ReadResult::kMissing; }
  std::vector<Line> &lines() { return lines_; }

  // The next line without its line end; false at the end of the file.
  bool read_line(std::string *line) {
    if (next_ >= lines_.size()) return false;
    *line = lines_[next_++].text;
    return true;
  }

 private:
  pc::ReadResult result_;
  std::vector<Line> lines_;
  size_t next_ = 0;
};

// The line rules are the shared ones (formats/ini_lines.h).
bool isSectionLine(std::string_view line) { return formats::is_ini_section_line(line); }

bool matchSection(std::string_view line, std::string_view section) { return formats::is_ini_section(line, section); }

bool findSection(InputFile &file, std::string_view section) {
  std::string line;
  while (file.read_line(&line)) {
    if (matchSection(line, section)) return true;
  }
  return false;
}

// Where the value starts, if the line is a key line of `key`.
std::optional<size_t> matchKey(std::string_view line, std::string_view key) {
  return formats::ini_key_value_start(line, key);
}

void stripQuotes(std::string *value) { *value = formats::strip_ini_quotes(*value); }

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

Line keyLine(const char *key, const char *value) { return Line{std::string(key) + "=" + value, "\r\n"}; }

// One key's change on the lines in memory: the first key line of `key` in
// the first section of the name is replaced in place; a missing key goes to
// the end of its section (right before the next header); a missing section
// goes to the end of the file, header first.
void writeKey(std::vector<Line> &lines, const char *section, const char *key, const char *value) {
  size_t i = 0;
  while (i < lines.size() && !matchSection(lines[i].text, section)) ++i;
  if (i == lines.size()) {
    // Built by appending: GCC 12 at -O3 warns (-Wrestrict, falsely) on
    // "[" + std::string.
    std::string header = "[";
    header.append(section).append("]");
    lines.push_back(Line{header, "\r\n"});
    lines.push_back(keyLine(key, value));
    return;
  }
  for (++i; i < lines.size() && !isSectionLine(lines[i].text); ++i) {
    if (matchKey(lines[i].text, key)) {
      lines[i] = keyLine(key, value);
      return;
    }
  }
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(i), keyLine(key, value));
}

// The file's new bytes.  A line that had no line feed (the last one) gets
// CR LF once another line follows it.
std::string joinLines(const std::vector<Line> &lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    out += lines[i].text;
    out += (lines[i].end.empty() && i + 1 < lines.size()) ? "\r\n" : lines[i].end;
  }
  return out;
}

bool HasText(const char *s) { return s != nullptr && *s != '\0'; }

}  // namespace

int getProfileString(const char *section, const char *key, const char *defval, char *buffer, int size,
                     const char *filename) {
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
  // Held in 16 bits: larger values wrap, as the settings' fields do.
  return formats::ini_number(text);
}

int writeProfileString(const char *section, const char *key, const char *value, const char *filename) {
  if (value == nullptr) return 0;
  const ProfileEntry entry{key, value};
  if (!writeProfileStrings(section, &entry, 1, filename)) return 0;
  return static_cast<int>(std::strlen(value));
}

bool writeProfileStrings(const char *section, const ProfileEntry *entries, int count, const char *filename) {
  if (section == nullptr || entries == nullptr || count <= 0 || !HasText(filename)) return false;
  for (int k = 0; k < count; ++k) {
    if (!HasText(entries[k].key) || entries[k].value == nullptr) return false;
  }

  // A file that exists but cannot be read is not rewritten: that would
  // throw its contents away.
  InputFile file(filename);
  if (!file.is_open() && !file.missing()) return false;
  std::vector<Line> &lines = file.lines();
  for (int k = 0; k < count; ++k) writeKey(lines, section, entries[k].key, entries[k].value);
  const std::string out = joinLines(lines);
  // The limit holds both ways: a save never makes a file the next read
  // would refuse.
  if (out.size() > kMaxFileSize) return false;
  return pc::replace_file(filename, out.data(), out.size());
}
