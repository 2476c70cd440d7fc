// Byte texts for failure lines: one escape table, one hex table.
#include "qlxrun/byte_text.h"

namespace qlxrun {

namespace {

// Renders raw bytes as printable text for messages: kNamed is consulted first, then printable
// ASCII passes through, and the rest becomes hex; got_bytes puts a count and a hex dump before the
// quoted form.
struct NamedByte {
  uint8_t byte;
  const char *text;
};
constexpr NamedByte kNamed[] = {{'\r', "\\r"}, {'\n', "\\n"}, {'\t', "\\t"}, {0, "\\0"},
                                {0x1B, "\\e"}, {'"', "\\\""}, {'\\', "\\\\"}};

constexpr char kHex[] = "0123456789ABCDEF";

}  // namespace

std::string quoted_bytes(const uint8_t *data, size_t n) {
  std::string out = "\"";
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = data[i];
    const char *named = nullptr;
    for (const NamedByte &e : kNamed)
      if (e.byte == b) named = e.text;
    // The named escapes must win over the printable test: the quote and the backslash lie within
    // 0x20 to 0x7E and would otherwise go out unescaped.
    if (named) {
      out += named;
    } else if (b >= 0x20 && b <= 0x7E) {
      out += static_cast<char>(b);
    } else {
      out += "\\x";
      // High nibble first, so 0x1F gives \x1F.
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out + "\"";
}

std::string got_bytes(size_t count, const std::vector<uint8_t> &shown) {
  if (count == 0) return "nothing";
  std::string out = std::to_string(count) + (count == 1 ? " byte" : " bytes");
  for (uint8_t b : shown) {
    out += ' ';
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  const bool cut = shown.size() < count;
  if (cut) out += " ...";
  out += ' ';
  out += quoted_bytes(shown.data(), shown.size());
  if (cut) out += "...";
  return out;
}

}  // namespace qlxrun
