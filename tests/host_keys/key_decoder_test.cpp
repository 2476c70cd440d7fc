// Terminal bytes in, BIOS key codes and mouse presses out, on a fake clock.
#include "host/key_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using host::InputEvent;
using host::KeyDecoder;

constexpr uint64_t kLater = 1000000;  // far beyond any escape delay

// Feeds every byte at time 0, then lets the escape delay pass.
std::vector<InputEvent> decode_events(const std::string &bytes, KeyDecoder &d) {
  std::vector<InputEvent> out;
  for (char c : bytes) d.feed(static_cast<uint8_t>(c), 0, out);
  d.timeout(kLater, out);
  return out;
}

std::vector<uint16_t> keys_of(const std::vector<InputEvent> &events) {
  std::vector<uint16_t> keys;
  for (const InputEvent &e : events) {
    EXPECT_EQ(e.kind, InputEvent::kKey);
    keys.push_back(e.key);
  }
  return keys;
}

std::vector<uint16_t> decode(const std::string &bytes) {
  KeyDecoder d;
  return keys_of(decode_events(bytes, d));
}

std::string printable(const std::string &bytes) {
  std::string s;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F) {
      s += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      s += buf;
    }
  }
  return s;
}

struct Case {
  const char *bytes;
  uint16_t code;
};

void expect_cases(const std::vector<Case> &cases) {
  for (const Case &c : cases) {
    EXPECT_EQ(decode(c.bytes), std::vector<uint16_t>{c.code})
        << "bytes " << printable(c.bytes) << " want " << std::hex << c.code;
  }
}

// ---- the keys the programs name --------------------------------------------------

TEST(KeyDecoderTable, KeysTheProgramsCompareAgainst) {
  // clang-format off
  expect_cases({
      {"\x1bx", 0x2D00},            // Alt-X
      {"\x1bm", 0x3200},            // Alt-M
      {"\x1b" "c", 0x2E00},         // Alt-C
      {"\x1bX", 0x2D00},            // Alt-Shift-X is Alt-X, as on the BIOS
      {"\x1b", 0x011B},             // Esc, once the delay has passed
      {"\r", 0x1C0D},               // Enter
      {"\t", 0x0F09},               // Tab
      {"\x1b[Z", 0x0F00},           // Shift-Tab
      {"\x7f", 0x0E08},             // Backspace
      {"\x08", 0x0E7F},             // Ctrl-Backspace
      {"\x1b[27;5;127~", 0x0E7F},   // Ctrl-Backspace, modifyOtherKeys
      {"\x1b[127;5u", 0x0E7F},      // Ctrl-Backspace, kitty
      {"\x1b[1;5F", 0x75E0},        // Ctrl-End (grey)
      {"\x1b[8^", 0x75E0},          // Ctrl-End, rxvt
      {"\x1b[3;5~", 0x93E0},        // Ctrl-Del (grey)
      {"\x1b[27u", 0x011B},         // Esc, kitty
      {"\x1b[13u", 0x1C0D},         // Enter, kitty
      {"\x1b[9;2u", 0x0F00},        // Shift-Tab, kitty
  });
  // clang-format on
}

TEST(KeyDecoderTable, CursorAndEditingKeysAreGrey) {
  // clang-format off
  expect_cases({
      {"\x1b[A", 0x48E0}, {"\x1b[B", 0x50E0}, {"\x1b[C", 0x4DE0}, {"\x1b[D", 0x4BE0},
      {"\x1bOA", 0x48E0}, {"\x1bOB", 0x50E0}, {"\x1bOC", 0x4DE0}, {"\x1bOD", 0x4BE0},
      {"\x1b[H", 0x47E0}, {"\x1bOH", 0x47E0}, {"\x1b[1~", 0x47E0}, {"\x1b[7~", 0x47E0},
      {"\x1b[F", 0x4FE0}, {"\x1bOF", 0x4FE0}, {"\x1b[4~", 0x4FE0}, {"\x1b[8~", 0x4FE0},
      {"\x1b[2~", 0x52E0}, {"\x1b[3~", 0x53E0}, {"\x1b[5~", 0x49E0}, {"\x1b[6~", 0x51E0},
      // with modifiers: Shift changes nothing on the grey keys
      {"\x1b[1;2A", 0x48E0}, {"\x1b[1;5A", 0x8DE0}, {"\x1b[1;3A", 0x9800},
      {"\x1b[1;5B", 0x91E0}, {"\x1b[1;5C", 0x74E0}, {"\x1b[1;5D", 0x73E0},
      {"\x1b[1;3B", 0xA000}, {"\x1b[1;3C", 0x9D00}, {"\x1b[1;3D", 0x9B00},
      {"\x1b[1;5H", 0x77E0}, {"\x1b[1;3H", 0x9700}, {"\x1b[1;3F", 0x9F00},
      {"\x1b[2;5~", 0x92E0}, {"\x1b[2;3~", 0xA200}, {"\x1b[3;3~", 0xA300},
      {"\x1b[5;5~", 0x84E0}, {"\x1b[6;5~", 0x76E0}, {"\x1b[5;3~", 0x9900}, {"\x1b[6;3~", 0xA100},
      {"\x1b[1;7A", 0x9800},  // Ctrl-Alt: Alt wins, as on the BIOS
      {"\x1b[1;6F", 0x75E0},  // Ctrl-Shift: Ctrl wins
      {"\x1b[;5F", 0x75E0},   // an empty first parameter is its default
      {"\x1b\x1b[A", 0x9800}, // ESC before a whole sequence adds Alt
      {"\x1b\x1b[3~", 0xA300},
      {"\x1bOa", 0x8DE0}, {"\x1b[a", 0x48E0},  // rxvt Ctrl-Up, Shift-Up
      {"\x1bOb", 0x91E0}, {"\x1bOc", 0x74E0}, {"\x1bOd", 0x73E0},
      {"\x1b[b", 0x50E0}, {"\x1b[c", 0x4DE0}, {"\x1b[d", 0x4BE0},
      {"\x1b[2^", 0x92E0}, {"\x1b[3@", 0x93E0},  // rxvt Ctrl, Ctrl-Shift
      {"\x1bO5A", 0x8DE0},   // SS3 with the modifier alone
  });
  // clang-format on
}

struct FKey {
  const char *plain;  // the usual xterm form
  const char *csi;    // its CSI number or letter form with a modifier slot
  uint16_t normal, shift, ctrl, alt;
};

// F1-F4 go as ESC O P..S (modified: ESC [ 1 ; m P..S); F5-F12 as ESC [ n ~.
const FKey kFKeys[] = {
    {"\x1bOP", "\x1b[1;%dP", 0x3B00, 0x5400, 0x5E00, 0x6800},
    {"\x1bOQ", "\x1b[1;%dQ", 0x3C00, 0x5500, 0x5F00, 0x6900},
    {"\x1bOR", "\x1b[1;%dR", 0x3D00, 0x5600, 0x6000, 0x6A00},
    {"\x1bOS", "\x1b[1;%dS", 0x3E00, 0x5700, 0x6100, 0x6B00},
    {"\x1b[15~", "\x1b[15;%d~", 0x3F00, 0x5800, 0x6200, 0x6C00},
    {"\x1b[17~", "\x1b[17;%d~", 0x4000, 0x5900, 0x6300, 0x6D00},
    {"\x1b[18~", "\x1b[18;%d~", 0x4100, 0x5A00, 0x6400, 0x6E00},
    {"\x1b[19~", "\x1b[19;%d~", 0x4200, 0x5B00, 0x6500, 0x6F00},
    {"\x1b[20~", "\x1b[20;%d~", 0x4300, 0x5C00, 0x6600, 0x7000},
    {"\x1b[21~", "\x1b[21;%d~", 0x4400, 0x5D00, 0x6700, 0x7100},
    {"\x1b[23~", "\x1b[23;%d~", 0x8500, 0x8700, 0x8900, 0x8B00},
    {"\x1b[24~", "\x1b[24;%d~", 0x8600, 0x8800, 0x8A00, 0x8C00},
};

std::string with_mod(const char *format, int mod) {
  char buf[32];
  std::snprintf(buf, sizeof buf, format, mod);
  return buf;
}

TEST(KeyDecoderTable, FunctionKeysWithShiftCtrlAlt) {
  for (const FKey &f : kFKeys) {
    SCOPED_TRACE(printable(f.plain));
    EXPECT_EQ(decode(f.plain), std::vector<uint16_t>{f.normal});
    EXPECT_EQ(decode(with_mod(f.csi, 2)), std::vector<uint16_t>{f.shift});
    EXPECT_EQ(decode(with_mod(f.csi, 5)), std::vector<uint16_t>{f.ctrl});
    EXPECT_EQ(decode(with_mod(f.csi, 3)), std::vector<uint16_t>{f.alt});
    EXPECT_EQ(decode(with_mod(f.csi, 1)), std::vector<uint16_t>{f.normal});
    EXPECT_EQ(decode(std::string("\x1b") + f.plain), std::vector<uint16_t>{f.alt});  // Alt-Fn by ESC prefix
  }
}

TEST(KeyDecoderTable, OtherFunctionKeyForms) {
  // clang-format off
  expect_cases({
      {"\x1b[11~", 0x3B00}, {"\x1b[12~", 0x3C00}, {"\x1b[13~", 0x3D00}, {"\x1b[14~", 0x3E00},
      {"\x1b[[A", 0x3B00}, {"\x1b[[B", 0x3C00}, {"\x1b[[C", 0x3D00}, {"\x1b[[D", 0x3E00},
      {"\x1b[[E", 0x3F00},                          // Linux console F1-F5
      {"\x1b[P", 0x3B00}, {"\x1b[S", 0x3E00},       // CSI form of F1-F4
      {"\x1bO2P", 0x5400}, {"\x1bO5S", 0x6100},     // SS3 with the modifier alone
      {"\x1b[25~", 0x5400}, {"\x1b[34~", 0x5B00},   // Linux console Shift-F1, Shift-F8
      {"\x1b[11^", 0x5E00},                         // rxvt Ctrl-F1
      {"\x1b[Q", 0x3C00}, {"\x1b[R", 0x3D00},
      {"\x1b[26~", 0x5500}, {"\x1b[28~", 0x5600}, {"\x1b[29~", 0x5700}, {"\x1b[31~", 0x5800},
      {"\x1b[32~", 0x5900}, {"\x1b[33~", 0x5A00},
  });
  // clang-format on
}

// The rows of the US layout, with the scan code of each row's first key.
struct Row {
  const char *keys;
  const char *shifted;
  uint8_t first_scan;
};
const Row kRows[] = {
    {"1234567890-=", "!@#$%^&*()_+", 0x02},
    {"qwertyuiop[]", "QWERTYUIOP{}", 0x10},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E},
    {"zxcvbnm,./", "ZXCVBNM<>?", 0x2C},
};

TEST(KeyDecoderTable, LettersDigitsAndPunctuationCarryTheirScanCodes) {
  for (const Row &row : kRows) {
    for (int i = 0; row.keys[i]; ++i) {
      const uint16_t scan = static_cast<uint16_t>((row.first_scan + i) << 8);
      const std::string plain(1, row.keys[i]), shifted(1, row.shifted[i]);
      EXPECT_EQ(decode(plain), std::vector<uint16_t>{static_cast<uint16_t>(scan | row.keys[i])}) << plain;
      EXPECT_EQ(decode(shifted), std::vector<uint16_t>{static_cast<uint16_t>(scan | row.shifted[i])}) << shifted;
    }
  }
  expect_cases({{" ", 0x3920}, {"\\", 0x2B5C}, {"|", 0x2B7C}});
}

TEST(KeyDecoderTable, AltWithLettersDigitsAndPunctuation) {
  const char *letters = "qwertyuiopasdfghjklzxcvbnm";
  const uint8_t scans[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1E, 0x1F, 0x20,
                           0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32};
  for (int i = 0; letters[i]; ++i) {
    const uint16_t alt = static_cast<uint16_t>(scans[i] << 8);
    EXPECT_EQ(decode(std::string("\x1b") + letters[i]), std::vector<uint16_t>{alt}) << letters[i];
    EXPECT_EQ(decode(std::string("\x1b[27;3;") + std::to_string(letters[i]) + "~"), std::vector<uint16_t>{alt});
    EXPECT_EQ(decode(std::string("\x1b[") + std::to_string(letters[i]) + ";3u"), std::vector<uint16_t>{alt});
  }
  // Alt-1 .. Alt-9, Alt-0 (0x7800 .. 0x8100), and the punctuation keys
  const char *digits = "1234567890";
  for (int i = 0; digits[i]; ++i) {
    EXPECT_EQ(decode(std::string("\x1b") + digits[i]), std::vector<uint16_t>{static_cast<uint16_t>((0x78 + i) << 8)});
  }
  // clang-format off
  expect_cases({{"\x1b-", 0x8200}, {"\x1b=", 0x8300}, {"\x1b[27;3;91~", 0x1A00}, {"\x1b;", 0x2700},
                {"\x1b/", 0x3500}, {"\x1b ", 0x3920}, {"\x1b\r", 0x1C00}, {"\x1b\t", 0xA500},
                {"\x1b\x7f", 0x0E00}, {"\x1b\x01", 0x1E00}, {"\x1b\x1b", 0x0100}});
  // clang-format on
}

TEST(KeyDecoderTable, EveryControlByte) {
  const Case cases[] = {
      {"\x00", 0x0300}, {"\x01", 0x1E01}, {"\x02", 0x3002}, {"\x03", 0x2E03}, {"\x04", 0x2004}, {"\x05", 0x1205},
      {"\x06", 0x2106}, {"\x07", 0x2207}, {"\x08", 0x0E7F}, {"\x09", 0x0F09}, {"\x0a", 0x240A}, {"\x0b", 0x250B},
      {"\x0c", 0x260C}, {"\x0d", 0x1C0D}, {"\x0e", 0x310E}, {"\x0f", 0x180F}, {"\x10", 0x1910}, {"\x11", 0x1011},
      {"\x12", 0x1312}, {"\x13", 0x1F13}, {"\x14", 0x1414}, {"\x15", 0x1615}, {"\x16", 0x2F16}, {"\x17", 0x1117},
      {"\x18", 0x2D18}, {"\x19", 0x1519}, {"\x1a", 0x2C1A}, {"\x1c", 0x2B1C}, {"\x1d", 0x1B1D}, {"\x1e", 0x071E},
      {"\x1f", 0x0C1F}, {"\x7f", 0x0E08},
  };
  for (const Case &c : cases) {
    KeyDecoder d;
    std::vector<InputEvent> out;
    d.feed(static_cast<uint8_t>(c.bytes[0]), 0, out);  // "\x00" has no length as a C string
    EXPECT_EQ(keys_of(out), std::vector<uint16_t>{c.code}) << printable(std::string(1, c.bytes[0]));
  }
  // clang-format off
  expect_cases({{"\x1b[27;5;97~", 0x1E01}, {"\x1b[97;5u", 0x1E01}, {"\x1b[27;5;50~", 0x0300},
                {"\x1b[27;5;9~", 0x9400}, {"\x1b[27;5;13~", 0x1C0A}, {"\x1b[27;2;97~", 0x1E41}});
  // clang-format on
}

TEST(KeyDecoderTable, ApplicationKeypad) {
  expect_cases({{"\x1bOM", 0xE00D}, {"\x1bOo", 0xE02F}, {"\x1bOj", 0x372A}, {"\x1bOm", 0x4A2D}, {"\x1bOk", 0x4E2B},
                {"\x1bOp", 0x5230}, {"\x1bOy", 0x4939}, {"\x1bOn", 0x532E}, {"\x1b[E", 0x4C00}, {"\x1bOE", 0x4C00},
                {"\x1b[G", 0x4C00}, {"\x1bOq", 0x4F31}, {"\x1bOr", 0x5032}, {"\x1bOs", 0x5133}, {"\x1bOt", 0x4B34},
                {"\x1bOu", 0x4C35}, {"\x1bOv", 0x4D36}, {"\x1bOw", 0x4737}, {"\x1bOx", 0x4838}, {"\x1b[1;5E", 0x8F00}});
}

// Keypad Enter and slash keep the enhanced keyboard's marker in the high
// byte, with any modifier the terminal reports, so the readers can tell them
// from the main Enter and slash ("\r" and "/").
TEST(KeyDecoderTable, KeypadEnterAndSlashCarryTheirMarker) {
  expect_cases({{"\x1bOM", 0xE00D},
                {"\x1bO5M", 0xE00A},     // Ctrl, modifier alone, as xterm sends it
                {"\x1bO1;5M", 0xE00A},   // Ctrl, with the key's own parameter
                {"\x1bO2M", 0xE00D},     // Shift changes nothing
                {"\x1bO3M", 0xA600},     // Alt
                {"\x1b\x1bOM", 0xA600},  // Alt as an ESC prefix
                {"\x1bOo", 0xE02F},
                {"\x1bO5o", 0x9500},  // Ctrl
                {"\x1bO3o", 0xA400},  // Alt
                {"\r", 0x1C0D},
                {"/", 0x352F}});
}

// The kitty protocol names the keypad's keys by numbers of their own when it
// reports every key as an escape sequence.
TEST(KeyDecoderTable, KittyKeypadKeys) {
  expect_cases({{"\x1b[57414u", 0xE00D},
                {"\x1b[57414;5u", 0xE00A},
                {"\x1b[57414;3u", 0xA600},
                {"\x1b[57410u", 0xE02F},
                {"\x1b[57411u", 0x372A},
                {"\x1b[57412u", 0x4A2D},
                {"\x1b[57413u", 0x4E2B},
                {"\x1b[57409u", 0x532E},
                {"\x1b[57399u", 0x5230},
                {"\x1b[57408u", 0x4939},
                {"\x1b[57404;5u", 0x8F00}});
  EXPECT_TRUE(decode("\x1b[57414;1:3u").empty()) << "a release is no key";
}

TEST(KeyDecoderTable, KeysWithoutABiosCodeAreDropped) {
  // Ctrl-1 and Alt with a keypad digit have no BIOS code.
  EXPECT_TRUE(decode("\x1b[27;5;49~").empty());
  EXPECT_TRUE(decode("\x1b\x1bOp").empty());
}

// ---- UTF-8 ----------------------------------------------------------------------

TEST(KeyDecoderUtf8, CodePage437CharactersBecomeTheirByte) {
  expect_cases({{"\xc3\xa9", 0x0082},      // e acute
                {"\xc3\x87", 0x0080},      // C cedilla
                {"\xe2\x96\x91", 0x00B0},  // light shade
                {"\xe2\x96\x93", 0x00B2},  // dark shade
                {"\xe2\x95\x90", 0x00CD},  // double horizontal
                {"\xc3\x9f", 0x00E1},      // sharp s
                {"\xce\xb2", 0x00E1},      // beta, drawn with the same glyph
                {"\xc2\xa0", 0x00FF},      // no-break space
                {"\xe2\x98\xba", 0x0001},  // smiling face
                {"\xe2\x8c\x82", 0x007F},  // house
                {"\x1b\xc3\xa9", 0x0082},  // ESC before it: no Alt form, typed as it is
                {"\x1b[233u", 0x0082}});   // kitty
}

TEST(KeyDecoderUtf8, OtherAndInvalidInputIsDropped) {
  for (const char *bytes : {"\xe2\x82\xac",                          // euro sign: not in code page 437
                            "\xe4\xb8\xad",                          // a CJK character
                            "\xf0\x9f\x98\x80",                      // an emoji
                            "\x80", "\xbf", "\xc0\xaf", "\xc1\xbf",  // stray or overlong
                            "\xe0\x80\xaf", "\xf0\x80\x80\xaf",      // overlong
                            "\xed\xa0\x80",                          // surrogate
                            "\xf4\x90\x80\x80",                      // beyond U+10FFFF
                            "\xf8\x88\x80\x80\x80", "\xfe", "\xff", "\x1b[8364u", "\x1b[233;5u"}) {
    EXPECT_TRUE(decode(bytes).empty()) << printable(bytes);
  }
  // A character cut short does not swallow what follows.
  // clang-format off
  EXPECT_EQ(decode("\xc3" "a"), std::vector<uint16_t>{0x1E61});
  EXPECT_EQ(decode("\xe2\x96" "\x1b[A"), std::vector<uint16_t>{0x48E0});
  // clang-format on
}

// ---- the escape delay, on a fake clock ----------------------------------------------

TEST(KeyDecoderDelay, LoneEscIsEscOnceTheDelayHasPassed) {
  KeyDecoder d(25);
  std::vector<InputEvent> out;
  EXPECT_EQ(d.pending_deadline(100), -1);
  d.feed(0x1B, 100, out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(d.pending_deadline(100), 25);
  EXPECT_EQ(d.pending_deadline(110), 15);
  d.timeout(124, out);
  EXPECT_TRUE(out.empty());
  d.timeout(125, out);
  EXPECT_EQ(keys_of(out), std::vector<uint16_t>{0x011B});
  EXPECT_EQ(d.pending_deadline(125), -1);
  out.clear();
  d.timeout(500, out);
  EXPECT_TRUE(out.empty());
}

// The delay's edges: one millisecond short of it the Esc still waits,
// at it the Esc is settled; a clock read behind the last byte (another
// thread's earlier reading) counts as no time passed, never as the delay
// gone by.
TEST(KeyDecoderDelay, TheEdgesOfTheDelay) {
  struct Case {
    uint64_t now;
    int64_t deadline;
    bool settled_by_timeout;
  };
  const Case cases[] = {{99, 25, false}, {100, 25, false}, {124, 1, false}, {125, 0, true}, {126, 0, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.now);
    KeyDecoder d(25);
    std::vector<InputEvent> out;
    d.feed(0x1B, 100, out);
    EXPECT_EQ(d.pending_deadline(c.now), c.deadline);
    d.timeout(c.now, out);
    EXPECT_EQ(keys_of(out), c.settled_by_timeout ? std::vector<uint16_t>{0x011B} : std::vector<uint16_t>{});
  }
}

TEST(KeyDecoderDelay, CharacterWithinTheDelayIsAlt) {
  KeyDecoder d(25);
  std::vector<InputEvent> out;
  d.feed(0x1B, 100, out);
  d.feed('x', 124, out);
  EXPECT_EQ(keys_of(out), std::vector<uint16_t>{0x2D00});
  EXPECT_EQ(d.pending_deadline(124), -1);
}

TEST(KeyDecoderDelay, CharacterAfterTheDelayIsEscThenTheCharacter) {
  KeyDecoder d(25);
  std::vector<InputEvent> out;
  d.feed(0x1B, 100, out);
  d.feed('x', 125, out);  // no timeout() call in between: feed settles it
  EXPECT_EQ(keys_of(out), (std::vector<uint16_t>{0x011B, 0x2D78}));
}

TEST(KeyDecoderDelay, TheDelayIsAConstructorSetting) {
  KeyDecoder d(10);
  std::vector<InputEvent> out;
  d.feed(0x1B, 0, out);
  EXPECT_EQ(d.pending_deadline(0), 10);
  d.feed('x', 10, out);
  EXPECT_EQ(keys_of(out), (std::vector<uint16_t>{0x011B, 0x2D78}));
}

TEST(KeyDecoderDelay, EachByteOfASequenceRestartsTheDelay) {
  KeyDecoder d(25);
  std::vector<InputEvent> out;
  const std::string seq = "\x1b[1;5F";
  uint64_t t = 0;
  for (char c : seq) {
    d.feed(static_cast<uint8_t>(c), t, out);
    t += 20;
  }
  EXPECT_EQ(keys_of(out), std::vector<uint16_t>{0x75E0});
}

TEST(KeyDecoderDelay, IntroducerAloneIsAltWithIt) {
  EXPECT_EQ(decode("\x1b["), std::vector<uint16_t>{0x1A00});
  EXPECT_EQ(decode("\x1bO"), std::vector<uint16_t>{0x1800});
  EXPECT_EQ(decode("\x1b[\r"), (std::vector<uint16_t>{0x1A00, 0x1C0D}));
}

TEST(KeyDecoderDelay, StalledSequenceIsDroppedAndTheNextKeyComesThrough) {
  for (const char *part : {"\x1b[1", "\x1b[1;", "\x1b[1;5", "\x1b[<0;10", "\x1b[<0;10;5", "\x1b[M", "\x1b[M!",
                           "\x1b[M!!", "\x1bO5", "\x1b[[", "\x1b[27;5;12", "\x1b[?", "\x1b\x1b[1", "\x1b[200"}) {
    KeyDecoder d(25);
    std::vector<InputEvent> out;
    for (const char *p = part; *p; ++p) d.feed(static_cast<uint8_t>(*p), 1000, out);
    EXPECT_EQ(d.pending_deadline(1000), 25) << printable(part);
    d.timeout(1025, out);
    EXPECT_TRUE(out.empty()) << printable(part);
    EXPECT_EQ(d.pending_deadline(1025), -1) << printable(part);
    d.feed('a', 2000, out);
    EXPECT_EQ(keys_of(out), std::vector<uint16_t>{0x1E61}) << printable(part);
  }
}

// ---- mouse ----------------------------------------------------------------------

struct MouseCase {
  std::string bytes;
  bool press;
  int button, row, col;
};

TEST(KeyDecoderMouse, PressesGiveButtonAndZeroBasedPosition) {
  const MouseCase cases[] = {
      {"\x1b[<0;10;5M", true, 0, 4, 9},         // SGR left
      {"\x1b[<2;1;1M", true, 1, 0, 0},          // SGR right
      {"\x1b[<1;80;25M", true, 2, 24, 79},      // SGR middle
      {"\x1b[<16;3;4M", true, 0, 3, 2},         // Ctrl held: still a left press
      {"\x1b[<0;300;120M", true, 0, 119, 299},  // beyond 223: only SGR can say it
      {"\x1b[<0;10;5m", false, 0, 0, 0},        // release
      {"\x1b[<32;10;5M", false, 0, 0, 0},       // motion
      {"\x1b[<64;10;5M", false, 0, 0, 0},       // wheel up
      {"\x1b[<65;10;5M", false, 0, 0, 0},       // wheel down
      {"\x1b[<128;10;5M", false, 0, 0, 0},      // extra button
      {"\x1b[<0;0;5M", false, 0, 0, 0},         // no column 0
      {"\x1b[<0;10M", false, 0, 0, 0},          // two parameters
      {std::string("\x1b[M") + char(32 + 0) + char(32 + 10) + char(32 + 5), true, 0, 4, 9},  // X10
      {std::string("\x1b[M") + char(32 + 2) + char(32 + 1) + char(32 + 1), true, 1, 0, 0},
      {std::string("\x1b[M") + char(32 + 3) + char(32 + 10) + char(32 + 5), false, 0, 0, 0},   // release
      {std::string("\x1b[M") + char(32 + 64) + char(32 + 10) + char(32 + 5), false, 0, 0, 0},  // wheel
      {std::string("\x1b[M") + char(32 + 0) + char(0x1b) + char(32 + 5), false, 0, 0, 0},      // column < 1
      {"\x1b[32;10;5M", true, 0, 4, 9},                                                        // urxvt
      {"\x1b[35;10;5M", false, 0, 0, 0},                                                       // urxvt release
      {"\x1b\x1b[<0;10;5M", true, 0, 4, 9},  // ESC before it changes nothing
  };
  for (const MouseCase &c : cases) {
    KeyDecoder d;
    const std::vector<InputEvent> out = decode_events(c.bytes, d);
    SCOPED_TRACE(printable(c.bytes));
    if (!c.press) {
      EXPECT_TRUE(out.empty());
      continue;
    }
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, InputEvent::kMousePress);
    EXPECT_EQ(out[0].button, c.button);
    EXPECT_EQ(out[0].row, c.row);
    EXPECT_EQ(out[0].col, c.col);
  }
}

TEST(KeyDecoderMouse, X10PayloadMayHoldAnyByte) {
  // ESC, '[' and a byte above 0x7F are payload here, not the start of a key.
  KeyDecoder d;
  const std::string bytes = std::string("\x1b[M") + char(32) + char(0xFF) + char(0x5B) + "a";
  const std::vector<InputEvent> out = decode_events(bytes, d);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].kind, InputEvent::kMousePress);
  EXPECT_EQ(out[0].col, 0xFF - 33);
  EXPECT_EQ(out[0].row, 0x5B - 33);
  EXPECT_EQ(out[1].key, 0x1E61);
}

// ---- garbage ---------------------------------------------------------------------

TEST(KeyDecoderGarbage, UnknownSequencesAreSwallowedWhole) {
  // clang-format off
  for (const char *seq : {"\x1b[99~", "\x1b[0~", "\x1b[16~", "\x1b[22~", "\x1b[35~", "\x1b[200~", "\x1b[201~",
                          "\x1b[?1;2c", "\x1b[>0;276;0c", "\x1b[?1004h", "\x1b[I", "\x1b[O",
                          "\x1b[1;2;3;4;5A", "\x1b[2;5A", "\x1b[5A", "\x1b[1;5;1A", "\x1b[1 q",
                          "\x1b[1$~", "\x1b[12<A", "\x1b[=5u", "\x1b[>1u", "\x1b[1:2:3:4A",
                          "\x1b[99999999999999999999A", "\x1bOz", "\x1bO1;2;3P", "\x1bO3;5P",
                          "\x1bO?P", "\x1b[[Z", "\x1b[[1", "\x1b[<0;1;2;3M", "\x1b[<0;1;2X",
                          "\x1b[27;5~", "\x1b[27;5;1;2~", "\x1b[2;5^", "\x1b[^", "\x1b[~", "\x1b[u",
                          "\x1b[97;5:3u",   // kitty key release
                          "\x1b[1;5:3A",    // kitty release of Ctrl-Up
                          "\x1b[57358u"}) { // kitty Caps Lock: a key the BIOS gives no code
    // clang-format on
    EXPECT_EQ(decode(std::string(seq) + "a"), std::vector<uint16_t>{0x1E61}) << printable(seq);
  }
}

TEST(KeyDecoderGarbage, OverlongSequenceIsSwallowedToItsFinalByte) {
  const std::string seq = "\x1b[" + std::string(200, '1') + ";5F";
  EXPECT_EQ(decode(seq + "a"), std::vector<uint16_t>{0x1E61});
  const std::string semis = "\x1b[" + std::string(200, ';') + "A";
  EXPECT_EQ(decode(semis + "a"), std::vector<uint16_t>{0x1E61});
}

TEST(KeyDecoderGarbage, ABrokenSequenceGivesWayToTheNextOne) {
  expect_cases({{"\x1b[1;\x1b[A", 0x48E0}, {"\x1b[<0;1\x1b[3;5~", 0x93E0}});
  EXPECT_EQ(decode("\x1bO\x1bOP"), (std::vector<uint16_t>{0x1800, 0x3B00}));
  EXPECT_EQ(decode("\x1b[1;5\r"), std::vector<uint16_t>{0x1C0D});
  EXPECT_EQ(decode("\x1b[1;5\xc3\xa9"), std::vector<uint16_t>{0x0082});
}

TEST(KeyDecoderGarbage, RandomSequenceBodiesWithUnknownFinalsYieldNothing) {
  const std::string body_bytes = "0123456789;:<=>? !\"#$%&'()*+,-./";
  const std::string known_finals = "ABCDEFGHPQRSZabcdjklmnopqrstuvwxyMu~^@";
  std::mt19937 rng(12345);
  for (int round = 0; round < 5000; ++round) {
    std::string seq = (rng() % 2) ? "\x1b[" : "\x1bO";
    const int n = static_cast<int>(rng() % 12);
    for (int i = 0; i < n; ++i) seq += body_bytes[rng() % body_bytes.size()];
    char final;
    do {
      final = static_cast<char>(0x40 + rng() % 0x3F);
    } while (known_finals.find(final) != std::string::npos || (n == 0 && (final == '[' || final == 'M')));
    seq += final;
    EXPECT_EQ(decode(seq + "a"), std::vector<uint16_t>{0x1E61}) << printable(seq);
  }
}

TEST(KeyDecoderGarbage, RandomBytesOnlyEverGiveValidCodesAndTheDecoderRecovers) {
  const std::vector<uint16_t> all = host::keys::all_codes();
  const std::set<uint16_t> valid(all.begin(), all.end());
  std::mt19937 rng(777);
  // Bytes weighted towards the ones that drive the grammar.
  const std::string hot = "\x1b[O<;:~^@uM0123456789ABCDPQRSZmFH\x80\xc3\xe2";
  for (int round = 0; round < 2000; ++round) {
    KeyDecoder d(25);
    std::vector<InputEvent> out;
    uint64_t t = 0;
    const int n = 1 + static_cast<int>(rng() % 40);
    for (int i = 0; i < n; ++i) {
      const uint8_t b = (rng() % 2) ? static_cast<uint8_t>(hot[rng() % hot.size()]) : static_cast<uint8_t>(rng());
      t += rng() % 40;
      d.feed(b, t, out);
    }
    d.timeout(t + 1000, out);
    for (const InputEvent &e : out) {
      if (e.kind == InputEvent::kKey) {
        EXPECT_TRUE(valid.count(e.key)) << std::hex << e.key;
      } else {
        EXPECT_GE(e.row, 0);
        EXPECT_GE(e.col, 0);
        EXPECT_TRUE(e.button >= 0 && e.button <= 2);
      }
    }
    out.clear();
    d.feed('a', t + 2000, out);
    EXPECT_EQ(keys_of(out), std::vector<uint16_t>{0x1E61});
  }
}

TEST(KeyTables, AllCodesHoldsTheCodesOfEveryFamily) {
  const std::vector<uint16_t> all = host::keys::all_codes();
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
  EXPECT_EQ(std::count(all.begin(), all.end(), 0), 0);
  for (uint16_t code : {0x2D00, 0x0E7F, 0x75E0, 0x93E0, 0x8C00, 0x0082, 0x00FF, 0x0001, 0x3920, 0xE00D}) {
    EXPECT_TRUE(std::binary_search(all.begin(), all.end(), code)) << std::hex << code;
  }
  // ASCII always comes with its scan code.
  EXPECT_FALSE(std::binary_search(all.begin(), all.end(), uint16_t{0x0061}));
}

}  // namespace
