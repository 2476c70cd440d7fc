// The keypad's side of keydemo's protocol, as pure functions over bytes:
// the command decoder (ESC [ / 1 | 2 | 3, ESC [ / 4 and 18 hex digits), the
// key download's contents, and the reply frame (STX, 0x10, the password
// block encrypted under the work key as 16 uppercase hex digits).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace keypad {

struct Command {
  enum Kind { open_entry, open_retry, close, download, stray };
  Kind kind;
  std::string digits;  // download: the 18 characters after ESC [ / 4
  uint8_t byte = 0;    // stray: a byte that belongs to no command
};

// Fed one byte at a time; gives each command once its last byte is in.
// Bytes that cannot belong to a command come out as `stray`, one each.
class CommandDecoder {
 public:
  std::vector<Command> feed(uint8_t b);

 private:
  void flush_partial(std::vector<Command> *out);
  std::string partial_;  // the bytes of the command being read
};

struct Download {
  uint8_t encrypted_key[8];
  int index;
};

// The download's 18 characters: 16 uppercase hex digits and "00"-"09".
// nullopt and the reason when they are not that.
std::optional<Download> parse_download(const std::string &digits, std::string *fault);

// What a test asks of one reply.
struct ReplyTweaks {
  bool stray = false;  // one byte (0x55) ahead of the frame
  int zero_at = -1;    // a zero byte in place of frame byte zero_at (0-17)
};

// The frame for `password` (at most 8 characters, the rest of the block
// zero) encrypted under `work_key`.
std::vector<uint8_t> build_reply(const uint8_t work_key[8], const std::string &password, const ReplyTweaks &tweaks);

}  // namespace keypad
