// The ten transport keys that keydemo shares with its keypad, from a setting
// file that only its owner may read or write.
//
//   KEYDEMO_KEYS, else $XDG_CONFIG_HOME/keydemo/transport.keys
//   (~/.config/keydemo/transport.keys when XDG_CONFIG_HOME is unset)
//
// The file: ten key lines, line k holding the key of index k, each exactly
// 8 characters from 0x21 to 0x7E; lines starting with '#' and empty lines are
// ignored (so no key may start with '#'); LF or CRLF line ends, the last one
// optional.
//
// How it works: TRANSKEYS_Parse is a pure function over the file's bytes;
// TRANSKEYS_Load finds the file, has the platform read it (refusing one that
// group or others could read or change) and parses it.  The file's bytes are
// wiped as soon as the table is filled.  The table has the keypad's layout:
// entry k begins 9 * k characters in, 8 characters and a terminating zero.
#pragma once

#include <cstddef>
#include <string>

constexpr int TRANSKEY_COUNT = 10;
constexpr int TRANSKEY_LEN = 8;
constexpr int TRANSKEY_STRIDE = TRANSKEY_LEN + 1;
constexpr int TRANSKEY_TABLE_SIZE = TRANSKEY_COUNT * TRANSKEY_STRIDE;
// Largest keys file read (comments included).
constexpr size_t TRANSKEY_FILE_MAX = 16 * 1024;

// Fills `table` (TRANSKEY_TABLE_SIZE characters) from the file's text.  On
// a malformed text returns false, says what is wrong (with the line number)
// in `*fault` and leaves `table` all zero.
bool TRANSKEYS_Parse(const char *text, size_t size, char *table, std::string *fault);

// The keys file's path (see above); empty when no home directory is known.
std::string TRANSKEYS_Path();

// Reads and parses the keys file into `table`.  On any fault returns false
// with "transport keys file PATH: FAULT" in `*message`.
bool TRANSKEYS_Load(char *table, std::string *message);
