// Binding hot keys: each `send KEY` looked up by tag in the table.
#include "qlxrun/hot_keys.h"

#include "formats/key_names.h"

namespace qlxrun {

// Works in two passes over the same steps: one tells whether the script needs a key file at all,
// the other fills in the bytes of each `send KEY`, so that sending needs no table. A send with an
// empty key is left as it is.
bool uses_hot_keys(const Script &script) {
  for (const Case &c : script.cases)
    for (const Step &s : c.steps)
      if (s.kind == StepKind::send && !s.key.empty()) return true;
  return false;
}

std::string bind_hot_keys(Script &script, const formats::HotKeyTable &table, const std::string &script_name,
                          const std::string &key_file) {
  for (Case &c : script.cases) {
    for (Step &s : c.steps) {
      if (s.kind != StepKind::send || s.key.empty()) continue;
      const formats::HotKeyRecord *found = nullptr;
      for (const formats::HotKeyRecord &r : table) {
        // The search stops at the first usable record, so table order decides between two of one
        // key; a record without a key code or data is passed over and cannot hide a later one.
        if (r.key_code != 0 && r.data_len > 0 && formats::same_key_name(s.key, formats::key_tag(r.key_code))) {
          found = &r;
          break;
        }
      }
      if (!found)
        return script_name + ":" + std::to_string(s.line) + ": no hot key of " + key_file + " is bound to " + s.key;
      s.bytes.assign(found->data.begin(), found->data.begin() + found->data_len);
    }
  }
  return {};
}

}  // namespace qlxrun
