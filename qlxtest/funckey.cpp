// Key names.  Both tables are searched front to back; the entry whose two
// words are 0 ends a table and is never compared, so key code 0 has no
// function-key name while the byte 0 ("Nul") is an ordinary entry of the
// character map.  Single-key names are three characters (trailing blanks
// included); Alt and Ctrl combinations are longer, which the byte display
// relies on to drop them.  The names themselves are the shared key names
// (formats/key_names.h); these tables are their terminated form.
#include "qlxtest/funckey.h"

#include <array>
#include <cstddef>

#include "formats/key_names.h"

namespace {

template <size_t N>
constexpr std::array<KeyMapEntry, N + 1> terminated(const std::array<formats::KeyName, N> &names) {
  std::array<KeyMapEntry, N + 1> map{};
  for (size_t i = 0; i < N; ++i) map[i] = KeyMapEntry{names[i].code, names[i].name};
  map[N] = KeyMapEntry{0, nullptr};
  return map;
}

const std::array<KeyMapEntry, formats::kFunctionKeyNameCount + 1> kFuncKeyMap = terminated(formats::kFunctionKeyNames);
const std::array<KeyMapEntry, formats::kControlByteNameCount + 1> kAsciiCharMap =
    terminated(formats::kControlByteNames);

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

const KeyMapEntry *const FuncKeyMap = kFuncKeyMap.data();
const KeyMapEntry *const AsciiCharMap = kAsciiCharMap.data();

char KeyTagBuf[2] = {0, 0};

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
