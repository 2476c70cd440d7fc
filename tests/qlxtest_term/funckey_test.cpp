// Key names: both tables in full and the look-ups over them.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "qlxtest/funckey.h"

namespace {

// Counts the entries before the terminator, which needs both a zero code and a null name. The code
// alone would not do: the first entry of AsciiCharMap is "Nul" with code 0, and the count would
// stop at 0. A table without a terminator would be read past its end.
int entries(const KeyMapEntry *map) {
  int n = 0;
  while (!(map[n].Code == 0 && map[n].Name == nullptr)) ++n;
  return n;
}

TEST(FuncKeyTest, TablesHoldTheirEntriesOnceAndEndWithTheTerminator) {
  EXPECT_EQ(entries(FuncKeyMap), 85);
  EXPECT_EQ(entries(AsciiCharMap), 33);
  std::set<uint16_t> codes;
  for (int i = 0; i < 85; ++i) {
    // insert() reports false in second when the code is already in the set, so a repeated code
    // fails here and is printed in hex.
    EXPECT_TRUE(codes.insert(FuncKeyMap[i].Code).second) << std::hex << FuncKeyMap[i].Code;
    const size_t len = std::strlen(FuncKeyMap[i].Name);
    // Short names are filled up with blanks to 3 characters, as in "F1 "; the longer ones run from
    // "ALT-0" with 5 to "Ctrl-F10" with 8. No name has 4.
    EXPECT_TRUE(len == 3 || (len >= 5 && len <= 8)) << FuncKeyMap[i].Name;
  }
  for (int i = 0; i < 33; ++i) {
    EXPECT_EQ(std::strlen(AsciiCharMap[i].Name), 3u) << i;
    // For codes 0 to 31 the index is the code itself; the last entry, at index 32, jumps to 0x7F
    // for "Del".
    EXPECT_EQ(AsciiCharMap[i].Code, i < 32 ? i : 0x7F);
  }
}

// Every name of both tables, byte for byte, in table order.
TEST(FuncKeyTest, NamesInTableOrder) {
  // The high byte of a code is the scan code and the low byte the character, so 0x1C0D is key 0x1C
  // giving 0x0D. Keys without a character have a zero low byte. The four arrow keys are named by
  // the bytes 0x18 to 0x1B, which show as arrows in the PC character set. Blanks in a name count
  // in the comparison.
  const KeyMapEntry func[] = {
      {0x011B, "Esc"},     {0x1C0D, "CR "},     {0x0E08, "BS "},      {0x3B00, "F1 "},      {0x3C00, "F2 "},
      {0x3D00, "F3 "},     {0x3E00, "F4 "},     {0x3F00, "F5 "},      {0x4000, "F6 "},      {0x4100, "F7 "},
      {0x4200, "F8 "},     {0x4300, "F9 "},     {0x4400, "F10"},      {0x8500, "F11"},      {0x8600, "F12"},
      {0x5200, "Ins"},     {0x5300, "Del"},     {0x4700, "Hom"},      {0x4F00, "End"},      {0x4900, "PUp"},
      {0x5100, "PDn"},     {0x4800, " \x18 "},  {0x5000, " \x19 "},   {0x4B00, " \x1B "},   {0x4D00, " \x1A "},
      {0x8100, "ALT-0"},   {0x7800, "ALT-1"},   {0x7900, "ALT-2"},    {0x7A00, "ALT-3"},    {0x7B00, "ALT-4"},
      {0x7C00, "ALT-5"},   {0x7D00, "ALT-6"},   {0x7E00, "ALT-7"},    {0x7F00, "ALT-8"},    {0x8000, "ALT-9"},
      {0x6800, "ALT-F1"},  {0x6900, "ALT-F2"},  {0x6A00, "ALT-F3"},   {0x6B00, "ALT-F4"},   {0x6C00, "ALT-F5"},
      {0x6D00, "ALT-F6"},  {0x6E00, "ALT-F7"},  {0x6F00, "ALT-F8"},   {0x7000, "ALT-F9"},   {0x7100, "ALT-F10"},
      {0x8B00, "ALT-F11"}, {0x8C00, "ALT-F12"}, {0x1E00, "ALT-A"},    {0x3000, "ALT-B"},    {0x2E00, "ALT-C"},
      {0x2000, "ALT-D"},   {0x1200, "ALT-E"},   {0x2100, "ALT-F"},    {0x2200, "ALT-G"},    {0x2300, "ALT-H"},
      {0x1700, "ALT-I"},   {0x2400, "ALT-J"},   {0x2500, "ALT-K"},    {0x2600, "ALT-L"},    {0x3200, "ALT-M"},
      {0x3100, "ALT-N"},   {0x1800, "ALT-O"},   {0x1900, "ALT-P"},    {0x1000, "ALT-Q"},    {0x1300, "ALT-R"},
      {0x1F00, "ALT-S"},   {0x1400, "ALT-T"},   {0x1600, "ALT-U"},    {0x2F00, "ALT-V"},    {0x1100, "ALT-W"},
      {0x2D00, "ALT-X"},   {0x1500, "ALT-Y"},   {0x2C00, "ALT-Z"},    {0x5E00, "Ctrl-F1"},  {0x5F00, "Ctrl-F2"},
      {0x6000, "Ctrl-F3"}, {0x6100, "Ctrl-F4"}, {0x6200, "Ctrl-F5"},  {0x6300, "Ctrl-F6"},  {0x6400, "Ctrl-F7"},
      {0x6500, "Ctrl-F8"}, {0x6600, "Ctrl-F9"}, {0x6700, "Ctrl-F10"}, {0x8900, "Ctrl-F11"}, {0x8A00, "Ctrl-F12"},
  };
  // Ties the list to the loop bound below: a row added or dropped stops the build instead of going
  // unchecked or being read out of range.
  static_assert(sizeof func / sizeof func[0] == 85);
  for (int i = 0; i < 85; ++i) {
    EXPECT_EQ(FuncKeyMap[i].Code, func[i].Code) << i;
    EXPECT_STREQ(FuncKeyMap[i].Name, func[i].Name) << i;
  }
  // The position in this list is the character code for the first 32 names; "Del" follows directly
  // at index 32.
  const char *ascii[] = {"Nul", "Soh", "Stx", "Etx", "Eot", "Enq", "Ack", "Bel", "BS ", "HT ", "LF ",
                         "VT ", "FF ", "CR ", "SO ", "SI ", "Dle", "DC1", "DC2", "DC3", "DC4", "Nak",
                         "Syn", "Etb", "Can", "EM ", "Sub", "Esc", "FS ", "GS ", "RS ", "US ", "Del"};
  for (int i = 0; i < 33; ++i) EXPECT_STREQ(AsciiCharMap[i].Name, ascii[i]) << i;
}

enum class Lookup { Func, Ascii, Tag };

struct LookupCase {
  Lookup lookup;
  // Wide and signed, so that values such as -1 and 0x100, which fit no character, can be passed on
  // unchanged.
  int argument;
  const char *expected;  // nullptr: no name
};

// The Tag rows fix an order of preference. The full code comes first, so 0x1E00 is "ALT-A" and not
// "Nul". Otherwise the low byte decides: 0x1E01 gives "Soh", 0x5400 gives "Nul", and a byte
// without a name, as in 0x1E61, comes back as the character itself, "a".
TEST(FuncKeyTest, LookUps) {
  // clang-format off
  const LookupCase cases[] = {
      {Lookup::Func, 0x3B00, "F1 "},
      {Lookup::Func, 0x1E00, "ALT-A"},
      {Lookup::Func, 0x5400, nullptr},   // Shift-F1
      {Lookup::Func, 0x0000, nullptr},   // the terminator is no key
      {Lookup::Func, 0x001B, nullptr},   // Esc's byte without its scan code
      {Lookup::Func, 0x011B, "Esc"},
      {Lookup::Func, 0x48E0, nullptr},   // grey Up before folding
      {Lookup::Func, 0x4800, " \x18 "},
      {Lookup::Func, 0x8A00, "Ctrl-F12"},  // the last entry
      {Lookup::Func, -2, nullptr},
      {Lookup::Ascii, 0x1B, "Esc"},
      {Lookup::Ascii, 0x7F, "Del"},
      {Lookup::Ascii, 0x00, "Nul"},
      {Lookup::Ascii, 0x1F, "US "},
      {Lookup::Ascii, 0x20, nullptr},
      {Lookup::Ascii, 0x41, nullptr},
      {Lookup::Ascii, 0x80, nullptr},
      {Lookup::Ascii, 0xFF, nullptr},
      {Lookup::Ascii, 0x100, nullptr},   // not a byte
      {Lookup::Ascii, -1, nullptr},
      {Lookup::Tag, 0x0000, "Nul"},
      {Lookup::Tag, 0x1C0D, "CR "},
      {Lookup::Tag, 0x1E01, "Soh"},      // Ctrl-A
      {Lookup::Tag, 0x1E61, "a"},
      {Lookup::Tag, 0x5400, "Nul"},      // Shift-F1
      {Lookup::Tag, 0x6700, "Ctrl-F10"},
      {Lookup::Tag, 0x1E00, "ALT-A"},
      {Lookup::Tag, 0x35B0, "\xB0"},
  };
  // clang-format on
  for (const LookupCase &c : cases) {
    // Names the failing row in the output; hex is switched on after the look-up's number, so only
    // the argument prints in hex, and -1 shows as ffffffff.
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.lookup) << " 0x" << std::hex << c.argument);
    // A Tag result may point into the shared buffer, so it is checked before the next round makes
    // another call.
    const char *got = c.lookup == Lookup::Func    ? SearchFuncKeyMap(c.argument)
                      : c.lookup == Lookup::Ascii ? SearchAsciiCharMap(c.argument)
                                                  : GetFuncKeyTagStr(c.argument);
    if (c.expected == nullptr) {
      EXPECT_EQ(got, nullptr);
    } else {
      // Ends the test at once on a missing name, so the rows after it are not tried.
      ASSERT_NE(got, nullptr);
      EXPECT_STREQ(got, c.expected);
    }
  }
}

TEST(FuncKeyTest, PlainLettersShareTheTagBuffer) {
  const char *first = GetFuncKeyTagStr(0x1E61);
  // Compares addresses, not text: the result is the global buffer itself, and a caller who wants
  // to keep it has to copy it.
  EXPECT_EQ(first, KeyTagBuf);
  const char *second = GetFuncKeyTagStr(0x3062);
  EXPECT_EQ(second, first);
  // The first pointer now reads "b", because the second call, with low byte 0x62, overwrote the
  // "a" it used to show.
  EXPECT_STREQ(first, "b");
  EXPECT_EQ(KeyTagBuf[1], 0);
  // a named key leaves the buffer emptied
  EXPECT_STREQ(GetFuncKeyTagStr(0x3B00), "F1 ");
  // The name was still returned in full, so it does not live in this buffer, and a pointer kept
  // from an earlier plain letter now reads as an empty string.
  EXPECT_EQ(KeyTagBuf[0], 0);
}

}  // namespace
