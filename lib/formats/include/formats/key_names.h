// The names the hot key editor gives keys and control bytes, and the way
// back from a name to what it names.
//
// Two tables: the function-key names (85 keys without a printable
// character, named by their whole BIOS key code: scan code high, character
// low) and the control-byte names (0x00-0x1F and 0x7F, by value).  A key's
// tag, the name the editor shows for a hot key, is its function-key name,
// else the name of its character byte, else that character itself.  Names
// of single keys are three characters with trailing blanks ("F1 ", "CR ");
// Alt and Ctrl combinations are longer ("ALT-A", "Ctrl-F10").
//
// Reading a name back (same_key_name) drops the trailing blanks and ignores
// ASCII case, so "F1", "Alt-A" and "ctrl-f10" name what the editor shows as
// "F1 ", "ALT-A" and "Ctrl-F10".
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace formats {

struct KeyName {
  uint16_t code;
  const char *name;
};

constexpr int kFunctionKeyNameCount = 85;
constexpr int kControlByteNameCount = 33;

// In the editor's order (Esc, Enter, Backspace, F1-F12, the editing keys,
// the arrows, Alt-0-9, Alt-F1-F12, Alt-A-Z, Ctrl-F1-F12).
extern const std::array<KeyName, kFunctionKeyNameCount> kFunctionKeyNames;
// 0x00 "Nul" to 0x1F "US ", then 0x7F "Del".
extern const std::array<KeyName, kControlByteNameCount> kControlByteNames;

// The name of a key code in the function-key table, or nullptr.
const char *function_key_name(uint16_t code);
// The name of a byte in the control-byte table, or nullptr (any value
// outside 0..255 finds nothing).
const char *control_byte_name(int value);
// The tag of a hot key bound to `code` (key code 0, no key, is "Nul").
std::string key_tag(uint16_t code);

// Whether `text` is `name` read back: trailing blanks of the name dropped,
// ASCII letters compared without regard to case.
bool same_key_name(std::string_view text, std::string_view name);
// Whether `text` names an entry of either table.
bool is_key_name(std::string_view text);
// The key code a function-key name names, or nothing.
std::optional<uint16_t> function_key_named(std::string_view text);

}  // namespace formats
