// Editing the text of a string field: the buffer always holds the text
// padded with blanks to the field's width; the text is what comes before the
// padding.  New characters go in at the edit position (insert mode) while the
// text is shorter than the field.
#include <cstring>

#include "kit/kit_internal.h"

namespace kit {

int field_text_length(const Field &f) {
  int len = f.width;
  while (len > 0 && f.buffer[len - 1] == ' ') --len;
  return len;
}

void field_pad(Field &f) {
  int len = 0;
  while (len < f.width && f.buffer[len] != '\0') ++len;
  for (int i = len; i < f.width; ++i) f.buffer[i] = ' ';
  f.buffer[f.width] = '\0';
}

bool field_edit(Field &f, int code) {
  const int len = field_text_length(f);
  if (f.pos > len) f.pos = len;
  char *b = f.buffer;
  switch (code) {
    case key::kLeft:
      if (f.pos > 0) --f.pos;
      return true;
    case key::kRight:
      if (f.pos < len) ++f.pos;
      return true;
    case key::kHome: f.pos = 0; return true;
    case key::kEnd: f.pos = len; return true;
    case key::kBackspace:
      if (f.pos == 0) return true;
      std::memmove(b + f.pos - 1, b + f.pos, static_cast<size_t>(f.width - f.pos));
      b[f.width - 1] = ' ';
      --f.pos;
      return true;
    case key::kDel:
      if (f.pos >= len) return true;
      std::memmove(b + f.pos, b + f.pos + 1, static_cast<size_t>(f.width - f.pos - 1));
      b[f.width - 1] = ' ';
      return true;
    default: break;
  }
  const int ch = code & 0xFF;
  if (ch < 0x20 || ch == 0x7F || ch == 0xFF) return false;
  if (len >= f.width) return true;  // full: the character is dropped
  std::memmove(b + f.pos + 1, b + f.pos, static_cast<size_t>(f.width - f.pos - 1));
  b[f.pos] = static_cast<char>(f.upper ? ascii_upper(ch) : ch);
  ++f.pos;
  return true;
}

}  // namespace kit
