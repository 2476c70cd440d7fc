#include "des/transkeys.h"

#include <cstdio>
#include <cstring>

#include "pc/secrets.h"

namespace {

bool key_char(unsigned char c) { return c >= 0x21 && c <= 0x7E; }

std::string line_fault(int line, const std::string &what) { return "line " + std::to_string(line) + ": " + what; }

}  // namespace

bool TRANSKEYS_Parse(const char *text, size_t size, char *table, std::string *fault) {
  std::memset(table, 0, TRANSKEY_TABLE_SIZE);
  int keys = 0;
  int line = 0;
  size_t pos = 0;
  bool ok = true;
  while (ok && pos < size) {
    ++line;
    const char *start = text + pos;
    const void *lf = std::memchr(start, '\n', size - pos);
    size_t len = lf ? static_cast<size_t>(static_cast<const char *>(lf) - start) : size - pos;
    pos += len + (lf ? 1 : 0);
    // Only a CR right before the LF belongs to the line end; one at the end
    // of the file is a character of the line (and no key character).
    if (lf && len > 0 && start[len - 1] == '\r') --len;
    if (len == 0 || start[0] == '#') continue;
    if (keys == TRANSKEY_COUNT) {
      *fault = line_fault(line, "more than " + std::to_string(TRANSKEY_COUNT) + " keys");
      ok = false;
      break;
    }
    for (size_t i = 0; i < len && i <= TRANSKEY_LEN; ++i) {
      const unsigned char c = static_cast<unsigned char>(start[i]);
      if (!key_char(c)) {
        char code[8];
        std::snprintf(code, sizeof code, "0x%02X", c);
        *fault = line_fault(line, std::string("character ") + code + " in key " + std::to_string(keys) +
                                      " (keys are made of characters 0x21 to 0x7E)");
        ok = false;
        break;
      }
    }
    if (!ok) break;
    if (len != TRANSKEY_LEN) {
      *fault = line_fault(line, "key " + std::to_string(keys) + " has " + std::to_string(len) + " characters, want " +
                                    std::to_string(TRANSKEY_LEN));
      ok = false;
      break;
    }
    std::memcpy(table + keys * TRANSKEY_STRIDE, start, TRANSKEY_LEN);
    ++keys;
  }
  if (ok && keys < TRANSKEY_COUNT) {
    *fault = std::to_string(keys) + " keys, want " + std::to_string(TRANSKEY_COUNT);
    ok = false;
  }
  if (!ok) pc::wipe_secret(table, TRANSKEY_TABLE_SIZE);
  return ok;
}

std::string TRANSKEYS_Path() { return pc::user_setting_path("KEYDEMO_KEYS", "keydemo/transport.keys"); }

bool TRANSKEYS_Load(char *table, std::string *message) {
  const std::string path = TRANSKEYS_Path();
  if (path.empty()) {
    *message = "transport keys file: no place for it (KEYDEMO_KEYS, XDG_CONFIG_HOME and HOME are unset)";
    return false;
  }
  static char text[TRANSKEY_FILE_MAX];
  size_t size = 0;
  std::string fault;
  bool ok = pc::read_private_file(path, text, sizeof text, &size, &fault);
  if (ok) ok = TRANSKEYS_Parse(text, size, table, &fault);
  pc::wipe_secret(text, size);
  if (!ok) *message = "transport keys file " + path + ": " + fault;
  return ok;
}
