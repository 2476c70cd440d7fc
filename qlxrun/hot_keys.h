// `send F1`: the bytes of the hot key a key file binds to that key.  A key
// is named as the hot key editor names it (formats/key_names.h), and the
// hot key that fires is the one the test screen would send: the first of
// the ten with that key and some data.
#pragma once

#include <string>

#include "formats/hotkey_file.h"
#include "qlxrun/script.h"

namespace qlxrun {

// Whether any step of the script sends a hot key.
bool uses_hot_keys(const Script &script);

// Gives each `send KEY` step the bytes of its hot key; empty, or the first
// step whose key no hot key of `table` is bound to, as an error line
// ("test.qlx:4: no hot key of QLXTEST.KEY is bound to F3").
std::string bind_hot_keys(Script &script, const formats::HotKeyTable &table, const std::string &script_name,
                          const std::string &key_file);

}  // namespace qlxrun
