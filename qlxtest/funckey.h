// Names of keys and control bytes: FuncKeyMap (keys without a printable
// character, by their whole key code) and AsciiCharMap (the control bytes
// 0x00-0x1F and 0x7F, by value), each ended by an entry of two zero words.
#pragma once

#include <cstdint>

struct KeyMapEntry {
  uint16_t Code;
  const char *Name;
};

// The shared key names (formats/key_names.h), each table ended by the
// terminating entry.
extern const KeyMapEntry *const FuncKeyMap;    // 85 keys + terminator
extern const KeyMapEntry *const AsciiCharMap;  // 33 bytes + terminator
extern char KeyTagBuf[2];

const char *SearchFuncKeyMap(int key);  // nullptr when not listed
const char *SearchAsciiCharMap(int value);
const char *GetFuncKeyTagStr(int key);  // never nullptr; may be KeyTagBuf
