// Key names: two constant tables searched front to back.  The codes are
// written out as the BIOS keyboard gives them (scan code high, character
// low), so the table reads as the editor's list of names.
#include "formats/key_names.h"

namespace formats {

// clang-format off
const std::array<KeyName, kFunctionKeyNameCount> kFunctionKeyNames = {{
    {0x011B, "Esc"},     {0x1C0D, "CR "},     {0x0E08, "BS "},
    {0x3B00, "F1 "},     {0x3C00, "F2 "},     {0x3D00, "F3 "},     {0x3E00, "F4 "},
    {0x3F00, "F5 "},     {0x4000, "F6 "},     {0x4100, "F7 "},     {0x4200, "F8 "},
    {0x4300, "F9 "},     {0x4400, "F10"},     {0x8500, "F11"},     {0x8600, "F12"},
    {0x5200, "Ins"},     {0x5300, "Del"},     {0x4700, "Hom"},     {0x4F00, "End"},
    {0x4900, "PUp"},     {0x5100, "PDn"},
    // the arrows: the code page 437 glyphs of 0x18, 0x19, 0x1B, 0x1A
    {0x4800, " \x18 "},  {0x5000, " \x19 "},  {0x4B00, " \x1B "},  {0x4D00, " \x1A "},
    {0x8100, "ALT-0"},   {0x7800, "ALT-1"},   {0x7900, "ALT-2"},   {0x7A00, "ALT-3"},
    {0x7B00, "ALT-4"},   {0x7C00, "ALT-5"},   {0x7D00, "ALT-6"},   {0x7E00, "ALT-7"},
    {0x7F00, "ALT-8"},   {0x8000, "ALT-9"},
    {0x6800, "ALT-F1"},  {0x6900, "ALT-F2"},  {0x6A00, "ALT-F3"},  {0x6B00, "ALT-F4"},
    {0x6C00, "ALT-F5"},  {0x6D00, "ALT-F6"},  {0x6E00, "ALT-F7"},  {0x6F00, "ALT-F8"},
    {0x7000, "ALT-F9"},  {0x7100, "ALT-F10"}, {0x8B00, "ALT-F11"}, {0x8C00, "ALT-F12"},
    {0x1E00, "ALT-A"},   {0x3000, "ALT-B"},   {0x2E00, "ALT-C"},   {0x2000, "ALT-D"},
    {0x1200, "ALT-E"},   {0x2100, "ALT-F"},   {0x2200, "ALT-G"},   {0x2300, "ALT-H"},
    {0x1700, "ALT-I"},   {0x2400, "ALT-J"},   {0x2500, "ALT-K"},   {0x2600, "ALT-L"},
    {0x3200, "ALT-M"},   {0x3100, "ALT-N"},   {0x1800, "ALT-O"},   {0x1900, "ALT-P"},
    {0x1000, "ALT-Q"},   {0x1300, "ALT-R"},   {0x1F00, "ALT-S"},   {0x1400, "ALT-T"},
    {0x1600, "ALT-U"},   {0x2F00, "ALT-V"},   {0x1100, "ALT-W"},   {0x2D00, "ALT-X"},
    {0x1500, "ALT-Y"},   {0x2C00, "ALT-Z"},
    {0x5E00, "Ctrl-F1"}, {0x5F00, "Ctrl-F2"}, {0x6000, "Ctrl-F3"}, {0x6100, "Ctrl-F4"},
    {0x6200, "Ctrl-F5"}, {0x6300, "Ctrl-F6"}, {0x6400, "Ctrl-F7"}, {0x6500, "Ctrl-F8"},
    {0x6600, "Ctrl-F9"}, {0x6700, "Ctrl-F10"}, {0x8900, "Ctrl-F11"}, {0x8A00, "Ctrl-F12"},
}};

const std::array<KeyName, kControlByteNameCount> kControlByteNames = {{
    {0x00, "Nul"}, {0x01, "Soh"}, {0x02, "Stx"}, {0x03, "Etx"},
    {0x04, "Eot"}, {0x05, "Enq"}, {0x06, "Ack"}, {0x07, "Bel"},
    {0x08, "BS "}, {0x09, "HT "}, {0x0A, "LF "}, {0x0B, "VT "},
    {0x0C, "FF "}, {0x0D, "CR "}, {0x0E, "SO "}, {0x0F, "SI "},
    {0x10, "Dle"}, {0x11, "DC1"}, {0x12, "DC2"}, {0x13, "DC3"},
    {0x14, "DC4"}, {0x15, "Nak"}, {0x16, "Syn"}, {0x17, "Etb"},
    {0x18, "Can"}, {0x19, "EM "}, {0x1A, "Sub"}, {0x1B, "Esc"},
    {0x1C, "FS "}, {0x1D, "GS "}, {0x1E, "RS "}, {0x1F, "US "},
    {0x7F, "Del"},
}};
// clang-format on

namespace {

template <size_t N>
const char *search(const std::array<KeyName, N> &table, int value) {
  for (const KeyName &entry : table)
    if (static_cast<int>(entry.code) == value) return entry.name;
  return nullptr;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

const char *function_key_name(uint16_t code) { return search(kFunctionKeyNames, code); }

const char *control_byte_name(int value) { return search(kControlByteNames, value); }

std::string key_tag(uint16_t code) {
  if (const char *name = function_key_name(code)) return name;
  const int character = code & 0xFF;
  if (const char *name = control_byte_name(character)) return name;
  return std::string(1, static_cast<char>(character));
}

bool same_key_name(std::string_view text, std::string_view name) {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (text.size() != name.size() || text.empty()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (ascii_lower(text[i]) != ascii_lower(name[i])) return false;
  return true;
}

bool is_key_name(std::string_view text) {
  for (const KeyName &entry : kFunctionKeyNames)
    if (same_key_name(text, entry.name)) return true;
  for (const KeyName &entry : kControlByteNames)
    if (same_key_name(text, entry.name)) return true;
  return false;
}

std::optional<uint16_t> function_key_named(std::string_view text) {
  for (const KeyName &entry : kFunctionKeyNames)
    if (same_key_name(text, entry.name)) return entry.code;
  return std::nullopt;
}

}  // namespace formats
