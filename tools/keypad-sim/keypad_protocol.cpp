/*
 * Turns bytes from the wire into commands, checks what a key download carries, and builds the
 * encrypted reply. The decoder keeps an unfinished command between calls and judges only its
 * shape; the digits of a download are checked afterwards by parse_download(). The decoder alone
 * holds state, so the other two functions work from their arguments.
 */
#include "keypad_protocol.h"

#include <cstring>

#include "des/qlxdes.h"

namespace keypad {

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr size_t kDownloadDigits = 18;
constexpr uint8_t kStrayByte = 0x55;

// Lower-case letters give -1 like any other non-digit, which is how parse_download() comes to
// refuse them.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char hex_digit(int v) { return "0123456789ABCDEF"[v & 0x0F]; }

}  // namespace

void CommandDecoder::flush_partial(std::vector<Command> *out) {
  for (const char c : partial_) out->push_back({Command::stray, {}, static_cast<uint8_t>(c)});
  partial_.clear();
}

std::vector<Command> CommandDecoder::feed(uint8_t b) {
  std::vector<Command> out;
  const char c = static_cast<char>(b);
  const size_t have = partial_.size();
  bool fits = false;
  if (have == 0) {
    fits = b == kEsc;
  } else if (have == 1) {
    fits = c == '[';
  } else if (have == 2) {
    fits = c == '/';
  } else if (have == 3) {
    fits = c >= '1' && c <= '4';
  } else {
    fits = true;  // a download's digits: checked when the command is whole
  }
  if (!fits) {
    flush_partial(&out);
    // An Esc that breaks off one command may begin the next, so it is kept: Esc Esc [ / 1 gives
    // one stray and then open_entry.
    if (b == kEsc) {
      partial_.push_back(c);
    } else {
      out.push_back({Command::stray, {}, b});
    }
    return out;
  }
  partial_.push_back(c);
  // With four bytes in, 1 to 3 are whole commands, while 4 stays in partial_ until 22 bytes have
  // come.
  if (partial_.size() == 4) {
    switch (partial_[3]) {
      // clang-format off
      case '1': out.push_back({Command::open_entry, {}, 0}); partial_.clear(); break;
      case '2': out.push_back({Command::open_retry, {}, 0}); partial_.clear(); break;
      case '3': out.push_back({Command::close, {}, 0}); partial_.clear(); break;
      // clang-format on
      default: break;
    }
  } else if (partial_.size() == 4 + kDownloadDigits) {
    out.push_back({Command::download, partial_.substr(4), 0});
    partial_.clear();
  }
  return out;
}

std::optional<Download> parse_download(const std::string &digits, std::string *fault) {
  if (digits.size() != kDownloadDigits) {
    *fault = "want 18 characters, got " + std::to_string(digits.size());
    return std::nullopt;
  }
  Download d{};
  for (size_t i = 0; i < 8; ++i) {
    const int hi = hex_value(digits[2 * i]);
    const int lo = hex_value(digits[2 * i + 1]);
    if (hi < 0 || lo < 0) {
      *fault = "key digits are not uppercase hex: " + digits.substr(0, 16);
      return std::nullopt;
    }
    d.encrypted_key[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  if (digits[16] != '0' || digits[17] < '0' || digits[17] > '9') {
    *fault = "key index is not 00-09: " + digits.substr(16);
    return std::nullopt;
  }
  d.index = digits[17] - '0';
  return d;
}

std::vector<uint8_t> build_reply(const uint8_t work_key[8], const std::string &password, const ReplyTweaks &tweaks) {
  uint8_t block[8] = {};
  // A shorter password leaves the zeros set above in place; one of eight characters fills the
  // block with no terminator.
  std::memcpy(block, password.data(), password.size() < 8 ? password.size() : 8);
  des_ctx dc;
  des_key(&dc, work_key);
  des_enc(&dc, block);
  des_clear(&dc);
  std::vector<uint8_t> frame = {0x02, 0x10};
  for (const uint8_t b : block) {
    frame.push_back(static_cast<uint8_t>(hex_digit(b >> 4)));
    frame.push_back(static_cast<uint8_t>(hex_digit(b)));
  }
  // Done before the stray byte goes in, so zero_at counts from 0x02 at 0 to the last digit at 17,
  // with or without a stray.
  if (tweaks.zero_at >= 0 && tweaks.zero_at < static_cast<int>(frame.size())) frame[tweaks.zero_at] = 0;
  if (tweaks.stray) frame.insert(frame.begin(), kStrayByte);
  return frame;
}

}  // namespace keypad
