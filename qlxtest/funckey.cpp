// Key names.  Both tables are searched front to back; the entry whose two
// words are 0 ends a table and is never compared, so key code 0 has no
// function-key name while the byte 0 ("Nul") is an ordinary entry of the
// character map.  Single-key names are three characters (trailing blanks
// included); Alt and Ctrl combinations are longer, which the byte display
// relies on to drop them.
#include "qlxtest/funckey.h"

#include "pc/key_codes.h"

namespace key = pc::key;

// clang-format off
const KeyMapEntry FuncKeyMap[] = {
    {key::kEsc, "Esc"},         {key::kEnter, "CR "},       {key::kBackspace, "BS "},
    {key::f(1), "F1 "},         {key::f(2), "F2 "},         {key::f(3), "F3 "},
    {key::f(4), "F4 "},         {key::f(5), "F5 "},         {key::f(6), "F6 "},
    {key::f(7), "F7 "},         {key::f(8), "F8 "},         {key::f(9), "F9 "},
    {key::f(10), "F10"},        {key::f(11), "F11"},        {key::f(12), "F12"},
    {key::kIns, "Ins"},         {key::kDel, "Del"},         {key::kHome, "Hom"},
    {key::kEnd, "End"},         {key::kPgUp, "PUp"},        {key::kPgDn, "PDn"},
    // the arrows: the code page 437 glyphs of 0x18, 0x19, 0x1B, 0x1A
    {key::kUp, " \x18 "},       {key::kDown, " \x19 "},     {key::kLeft, " \x1B "},
    {key::kRight, " \x1A "},
    {key::alt_digit(0), "ALT-0"}, {key::alt_digit(1), "ALT-1"}, {key::alt_digit(2), "ALT-2"},
    {key::alt_digit(3), "ALT-3"}, {key::alt_digit(4), "ALT-4"}, {key::alt_digit(5), "ALT-5"},
    {key::alt_digit(6), "ALT-6"}, {key::alt_digit(7), "ALT-7"}, {key::alt_digit(8), "ALT-8"},
    {key::alt_digit(9), "ALT-9"}, {key::alt_f(1), "ALT-F1"},   {key::alt_f(2), "ALT-F2"},
    {key::alt_f(3), "ALT-F3"},   {key::alt_f(4), "ALT-F4"},   {key::alt_f(5), "ALT-F5"},
    {key::alt_f(6), "ALT-F6"},   {key::alt_f(7), "ALT-F7"},   {key::alt_f(8), "ALT-F8"},
    {key::alt_f(9), "ALT-F9"},   {key::alt_f(10), "ALT-F10"}, {key::alt_f(11), "ALT-F11"},
    {key::alt_f(12), "ALT-F12"}, {key::alt('A'), "ALT-A"},    {key::alt('B'), "ALT-B"},
    {key::alt('C'), "ALT-C"},    {key::alt('D'), "ALT-D"},    {key::alt('E'), "ALT-E"},
    {key::alt('F'), "ALT-F"},    {key::alt('G'), "ALT-G"},    {key::alt('H'), "ALT-H"},
    {key::alt('I'), "ALT-I"},    {key::alt('J'), "ALT-J"},    {key::alt('K'), "ALT-K"},
    {key::alt('L'), "ALT-L"},    {key::alt('M'), "ALT-M"},    {key::alt('N'), "ALT-N"},
    {key::alt('O'), "ALT-O"},    {key::alt('P'), "ALT-P"},    {key::alt('Q'), "ALT-Q"},
    {key::alt('R'), "ALT-R"},    {key::alt('S'), "ALT-S"},    {key::alt('T'), "ALT-T"},
    {key::alt('U'), "ALT-U"},    {key::alt('V'), "ALT-V"},    {key::alt('W'), "ALT-W"},
    {key::alt('X'), "ALT-X"},    {key::alt('Y'), "ALT-Y"},    {key::alt('Z'), "ALT-Z"},
    {key::ctrl_f(1), "Ctrl-F1"}, {key::ctrl_f(2), "Ctrl-F2"}, {key::ctrl_f(3), "Ctrl-F3"},
    {key::ctrl_f(4), "Ctrl-F4"}, {key::ctrl_f(5), "Ctrl-F5"}, {key::ctrl_f(6), "Ctrl-F6"},
    {key::ctrl_f(7), "Ctrl-F7"}, {key::ctrl_f(8), "Ctrl-F8"}, {key::ctrl_f(9), "Ctrl-F9"},
    {key::ctrl_f(10), "Ctrl-F10"}, {key::ctrl_f(11), "Ctrl-F11"}, {key::ctrl_f(12), "Ctrl-F12"},
    {0, nullptr},
};
// clang-format on

// clang-format off
const KeyMapEntry AsciiCharMap[] = {
    {0x00, "Nul"}, {0x01, "Soh"}, {0x02, "Stx"}, {0x03, "Etx"},
    {0x04, "Eot"}, {0x05, "Enq"}, {0x06, "Ack"}, {0x07, "Bel"},
    {0x08, "BS "}, {0x09, "HT "}, {0x0A, "LF "}, {0x0B, "VT "},
    {0x0C, "FF "}, {0x0D, "CR "}, {0x0E, "SO "}, {0x0F, "SI "},
    {0x10, "Dle"}, {0x11, "DC1"}, {0x12, "DC2"}, {0x13, "DC3"},
    {0x14, "DC4"}, {0x15, "Nak"}, {0x16, "Syn"}, {0x17, "Etb"},
    {0x18, "Can"}, {0x19, "EM "}, {0x1A, "Sub"}, {0x1B, "Esc"},
    {0x1C, "FS "}, {0x1D, "GS "}, {0x1E, "RS "}, {0x1F, "US "},
    {0x7F, "Del"},
    {0, nullptr},
};
// clang-format on

char KeyTagBuf[2] = {0, 0};

namespace {

bool is_terminator(const KeyMapEntry &entry) { return entry.Code == 0 && entry.Name == nullptr; }

// Compares the whole 16-bit value; an argument outside 0..0xFFFF finds
// nothing, since no entry can hold it.
const char *search(const KeyMapEntry *map, int value) {
  for (const KeyMapEntry *entry = map; !is_terminator(*entry); ++entry) {
    if (static_cast<int>(entry->Code) == value) return entry->Name;
  }
  return nullptr;
}

}  // namespace

const char *SearchFuncKeyMap(int key) {
  // Callers hand over 16-bit key codes, possibly sign-extended (0xFFFE as -2).
  return search(FuncKeyMap, key & 0xFFFF);
}

const char *SearchAsciiCharMap(int value) { return search(AsciiCharMap, value); }

const char *GetFuncKeyTagStr(int key) {
  KeyTagBuf[0] = 0;
  KeyTagBuf[1] = 0;
  if (const char *name = SearchFuncKeyMap(key)) return name;
  const int character = key & 0xFF;
  if (const char *name = SearchAsciiCharMap(character)) return name;
  KeyTagBuf[0] = static_cast<char>(character);
  return KeyTagBuf;
}
