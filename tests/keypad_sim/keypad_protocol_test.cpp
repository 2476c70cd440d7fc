// keypad-sim's side of the protocol: commands out of a byte stream with
// noise in it, the download's fields, and reply frames that OpenSSL's DES
// reads back to the password.
#include <openssl/des.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "keypad_protocol.h"

namespace {

using keypad::Command;

// Every command and stray byte the decoder gives for `bytes`, as text.
std::vector<std::string> decode(const std::string &bytes) {
  // One decoder takes the whole string, since a command is spread over several bytes and its state
  // must last between feeds. A feed returns a list because one byte can release several results:
  // when a prefix breaks, the bytes held back come out as strays together with it.
  keypad::CommandDecoder d;
  std::vector<std::string> out;
  for (const char c : bytes) {
    for (const Command &cmd : d.feed(static_cast<uint8_t>(c))) {
      switch (cmd.kind) {
        case Command::open_entry: out.push_back("open 1"); break;
        case Command::open_retry: out.push_back("open 2"); break;
        case Command::close: out.push_back("close"); break;
        case Command::download: out.push_back("download " + cmd.digits); break;
        case Command::stray: {
          char t[16];
          std::snprintf(t, sizeof t, "stray %02X", cmd.byte);
          out.push_back(t);
          break;
        }
      }
    }
  }
  return out;
}

TEST(CommandDecoder, Table) {
  struct Case {
    const char *name;
    std::string bytes;
    std::vector<std::string> want;
  };
  // Sixteen key digits and two index digits. The download is complete at the eighteenth, so the
  // ESC after it in the first case starts a new command.
  const std::string dl = "0123456789ABCDEF07";
  const Case cases[] = {
      {"open, download, close", "\033[/1\033[/4" + dl + "\033[/3", {"open 1", "download " + dl, "close"}},
      {"retry", "\033[/2", {"open 2"}},
      {"noise between commands", "x\033[/3\r", {"stray 78", "close", "stray 0D"}},
      {"a broken prefix comes out byte by byte", "\033[x\033[/1", {"stray 1B", "stray 5B", "stray 78", "open 1"}},
      {"ESC restarts a command", "\033[\033[/3", {"stray 1B", "stray 5B", "close"}},
      {"unknown command digit", "\033[/5", {"stray 1B", "stray 5B", "stray 2F", "stray 35"}},
      {"download cut short waits for more", "\033[/4012", {}},
  };
  for (const Case &c : cases) EXPECT_EQ(decode(c.bytes), c.want) << c.name;
}

TEST(Download, FieldsAndFaults) {
  std::string fault;
  const auto d = keypad::parse_download("00112233445566FF09", &fault);
  // Must stop the test on failure, as d is dereferenced below.
  ASSERT_TRUE(d) << fault;
  EXPECT_EQ(d->index, 9);
  const uint8_t want[8] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0xFF};
  EXPECT_EQ(std::memcmp(d->encrypted_key, want, 8), 0);
  // One fault each: lowercase key digits, index 10 when 9 is the highest, a hex letter in the
  // decimal index, and too few digits.
  for (const char *bad : {"00112233445566ff09", "00112233445566FF10", "00112233445566FF0A", "0011"}) {
    EXPECT_FALSE(keypad::parse_download(bad, &fault)) << bad;
  }
}

// Undoes a reply frame: the hex digits from frame[2] on become eight bytes, which OpenSSL decrypts
// under the key. The ninth byte of block stays zero and ends the string when the password fills
// all eight. The frame needs at least 18 bytes, which the caller checks.
std::string read_back(const uint8_t key[8], const std::vector<uint8_t> &frame) {
  uint8_t block[9] = {};
  for (int i = 0; i < 8; ++i) {
    // Handles '0' to '9' and uppercase letters only, so '4' and '1' give 0x41. The test below
    // checks the digits before it calls this.
    auto hex = [](uint8_t c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
    block[i] = static_cast<uint8_t>(hex(frame[2 + 2 * i]) << 4 | hex(frame[3 + 2 * i]));
  }
  DES_cblock k, in, out;
  std::memcpy(k, key, 8);
  DES_key_schedule ks;
  DES_set_key_unchecked(&k, &ks);
  std::memcpy(in, block, 8);
  DES_ecb_encrypt(&in, &out, &ks, DES_DECRYPT);
  std::memcpy(block, out, 8);
  return std::string(reinterpret_cast<const char *>(block));
}

TEST(Reply, FrameCarriesThePasswordUnderTheWorkKey) {
  const uint8_t key[8] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
  for (const std::string password : {"", "1", "abcd", "12345678"}) {
    const std::vector<uint8_t> f = keypad::build_reply(key, password, {});
    // Two leading bytes and 16 hex digits. An ASSERT, because the lines below index into the
    // frame.
    ASSERT_EQ(f.size(), 18u);
    EXPECT_EQ(f[0], 0x02);
    EXPECT_EQ(f[1], 0x10);
    for (size_t i = 2; i < f.size(); ++i) EXPECT_TRUE(std::isxdigit(f[i]) && !std::islower(f[i])) << i;
    EXPECT_EQ(read_back(key, f), password);
  }
  keypad::ReplyTweaks stray;
  stray.stray = true;
  const std::vector<uint8_t> s = keypad::build_reply(key, "ab", stray);
  // The stray byte goes in front and pushes the 0x02 from index 0 to index 1.
  ASSERT_EQ(s.size(), 19u);
  EXPECT_EQ(s[1], 0x02);
  keypad::ReplyTweaks zero;
  // Index 17 is the last hex digit of the 18-byte frame.
  zero.zero_at = 17;
  const std::vector<uint8_t> z = keypad::build_reply(key, "ab", zero);
  EXPECT_EQ(z[17], 0);
  // Same key and password, so the two frames agree once the stray byte of s is skipped; only the
  // last digit, zeroed in z, is left out.
  EXPECT_EQ(std::vector<uint8_t>(z.begin(), z.begin() + 17), std::vector<uint8_t>(s.begin() + 1, s.begin() + 18));
}

}  // namespace
