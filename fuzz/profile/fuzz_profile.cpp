// Fuzzes getProfileString, getProfileInt and writeProfileString.
//
// The input gives a section name, a key, a value, a buffer size and then the
// settings file's contents.  Checked: reading never writes past a buffer of
// exactly the given size and answers the length it placed there; and after
// a successful write, reading the same section and key gives the value back
// whenever the value and names can be represented in a key line (no line
// ends or NULs, a key without "=" that is no comment or header, a section
// name without "]", a value that reading would not take out of quotes).
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "qlxtest/profile.h"

namespace {

const std::string &ScratchFile() {
  static const std::string path = [] {
    char templ[] = "/tmp/fuzz_profile.XXXXXX";
    const char *dir = mkdtemp(templ);
    if (!dir) std::abort();
    static std::string dir_name = dir;
    std::atexit([] {
      // The scratch file and its directory.
      std::string file = dir_name + "/QLXTest.ini";
      unlink(file.c_str());
      rmdir(dir_name.c_str());
    });
    return dir_name + "/QLXTest.ini";
  }();
  return path;
}

bool IsBlank(char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

bool NoLineBreaks(const std::string &s) { return s.find_first_of(std::string("\r\n\0", 3)) == std::string::npos; }

bool RepresentableKey(const std::string &key) {
  if (key.empty() || !NoLineBreaks(key) || key[0] == ';' || key.find('=') != std::string::npos) return false;
  size_t i = 0;
  while (i < key.size() && IsBlank(key[i])) ++i;
  return i == key.size() || key[i] != '[';  // "[..]" would read as a header
}

bool RepresentableValue(const std::string &value) {
  if (!NoLineBreaks(value)) return false;
  size_t i = 0;
  while (i < value.size() && IsBlank(value[i])) ++i;
  if (i == value.size()) return true;
  const char q = value[i];
  return !((q == '"' || q == '\'') && value.find(q, i + 1) != std::string::npos);
}

int ReadInto(const std::string &section, const std::string &key, const char *def, int size, std::string *out) {
  std::unique_ptr<char[]> buf(new char[static_cast<size_t>(size)]);
  const int n = getProfileString(section.c_str(), key.c_str(), def, buf.get(), size, ScratchFile().c_str());
  if (n < 0 || n > size - 1 || std::strlen(buf.get()) != static_cast<size_t>(n)) std::abort();
  *out = buf.get();
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string section = in.ConsumeRandomLengthString(64);
  const std::string key = in.ConsumeRandomLengthString(64);
  const std::string value = in.ConsumeRandomLengthString(128);
  const std::string def = in.ConsumeRandomLengthString(32);
  const int bufsize = in.ConsumeIntegralInRange<int>(1, 600);
  const std::string contents = in.ConsumeRemainingBytesAsString();

  const std::string &file = ScratchFile();
  if (FILE *f = std::fopen(file.c_str(), "wb")) {
    std::fwrite(contents.data(), 1, contents.size(), f);
    std::fclose(f);
  }

  std::string got;
  ReadInto(section, key, def.c_str(), bufsize, &got);
  (void)getProfileInt(section.c_str(), key.c_str(), 7, file.c_str());

  const int written = writeProfileString(section.c_str(), key.c_str(), value.c_str(), file.c_str());
  if (written != 0 && written != static_cast<int>(std::strlen(value.c_str()))) std::abort();
  const bool representable = RepresentableKey(key) && RepresentableValue(value) && NoLineBreaks(section) &&
                             section.find(']') == std::string::npos;
  if (written == static_cast<int>(value.size()) && representable) {
    ReadInto(section, key, "\x01missing", static_cast<int>(value.size()) + 1, &got);
    if (got != value) std::abort();
  }
  return 0;
}
