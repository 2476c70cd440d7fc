/*
 * Rewrites text byte by byte so that the result holds printable ASCII only, bare or as a quoted
 * literal.
 */
#include "shown_text.h"

#include <cstdint>

namespace keypad {

namespace {

bool printable(uint8_t b) { return b >= 0x20 && b <= 0x7E; }

void append_hex(uint8_t b, std::string *out) {
  static const char kHex[] = "0123456789abcdef";
  *out += "\\x";
  *out += kHex[b >> 4];
  *out += kHex[b & 15];
}

}  // namespace

std::string escape_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up are negative; the cast gives the 0-255 value that
    // the hex table index needs.
    const auto b = static_cast<uint8_t>(c);
    if (printable(b)) {
      out += c;
    } else {
      append_hex(b, &out);
    }
  }
  return out;
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto b = static_cast<uint8_t>(c);
    // Tested before printable(), which would let both through without a backslash.
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (printable(b)) {
      out += c;
    } else {
      append_hex(b, &out);
    }
  }
  return out + "\"";
}

}  // namespace keypad
