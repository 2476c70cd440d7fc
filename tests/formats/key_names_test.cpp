// The key names both ways, and the tag of a hot key.
#include "formats/key_names.h"

#include <gtest/gtest.h>

namespace {

// A code listed as a function key takes that name, so 0x3B00 is F1 and not Nul. Otherwise the low
// byte decides: 0x1E01 gives Soh, 0x1E61 gives a, and the unlisted 0x5400, with low byte 0, gives
// Nul.
TEST(KeyNamesTest, NameAKeyAsTheEditorDoes) {
  struct Case {
    uint16_t code;
    const char *tag;
  };
  const Case cases[] = {{0x3B00, "F1 "},      {0x1E00, "ALT-A"}, {0x6700, "Ctrl-F10"}, {0x0000, "Nul"},
                        {0x1C0D, "CR "},      {0x1E01, "Soh"},   {0x1E61, "a"},        {0x5400, "Nul"},
                        {0x8A00, "Ctrl-F12"}, {0x011B, "Esc"},   {0x001B, "Esc"},      {0x4800, " \x18 "}};
  for (const Case &c : cases) EXPECT_EQ(formats::key_tag(c.code), c.tag) << std::hex << c.code;
  // The lookup takes the whole 16-bit code: 0x011B is Esc there, 0x001B is not, and its tag above
  // comes from the control byte 0x1B.
  EXPECT_EQ(formats::function_key_name(0x001B), nullptr);
  EXPECT_EQ(formats::control_byte_name(0x100), nullptr);
  EXPECT_EQ(formats::control_byte_name(-1), nullptr);
}

// Letter case is ignored, but a trailing blank is not: "F1 " is refused.
TEST(KeyNamesTest, ReadANameBack) {
  struct Case {
    const char *text;
    bool known;
    int code;  // -1: not a function key's name
  };
  const Case cases[] = {
      {"F1", true, 0x3B00},      {"f1", true, 0x3B00},    {"F1 ", false, -1},        {"F10", true, 0x4400},
      {"Alt-A", true, 0x1E00},   {"ALT-a", true, 0x1E00}, {"Alt-F12", true, 0x8C00}, {"Ctrl-F10", true, 0x6700},
      {"ctrl-f1", true, 0x5E00}, {"Esc", true, 0x011B},   {"CR", true, 0x1C0D},      {"Hom", true, 0x4700},
      {"PDn", true, 0x5100},     {"Soh", true, -1},       {"US", true, -1},          {"Del", true, 0x5300},
      {"Home", false, -1},       {"F13", false, -1},      {"Shift-F1", false, -1},   {"", false, -1},
      {"ALT-", false, -1},       {"Alt A", false, -1},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(formats::is_key_name(c.text), c.known) << c.text;
    const std::optional<uint16_t> code = formats::function_key_named(c.text);
    // A control byte's name such as Soh is known yet has no function key code. Widening to int
    // lets -1 stand for that, since no 16-bit code can equal it.
    EXPECT_EQ(code ? int(*code) : -1, c.code) << c.text;
  }
}

TEST(KeyNamesTest, EveryFunctionKeyNameReadsBackToItsCode) {
  for (const formats::KeyName &k : formats::kFunctionKeyNames) {
    // Table names may be padded with blanks, which the lookup refuses, so the padding is taken off
    // a copy first.
    std::string name = k.name;
    while (name.back() == ' ') name.pop_back();
    if (name[0] == ' ') continue;  // the arrows' glyphs
    EXPECT_EQ(formats::function_key_named(name), k.code) << name;
  }
}

}  // namespace
