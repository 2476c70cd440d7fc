/*
 * Splits comma-separated option values and finds the one that applies to a given read.
 */
#include "read_script.h"

namespace keypad {

// What follows the last comma is always an item, so an empty list gives one empty item, never
// none.
std::vector<std::string> split(const std::string &list) {
  std::vector<std::string> items;
  size_t start = 0;
  for (;;) {
    const size_t comma = list.find(',', start);
    items.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return items;
    start = comma + 1;
  }
}

void PerRead::set_all(const std::string &value) {
  all_ = value;
  every_ = true;
  items_.clear();
}

void PerRead::set(const std::string &value) {
  if (value.find(',') == std::string::npos) {
    set_all(value);
  } else {
    every_ = false;
    items_ = split(value);
  }
}

std::optional<std::string> PerRead::at(int n) const {
  if (every_) return all_;
  if (n >= 1 && n <= static_cast<int>(items_.size())) return items_[n - 1];
  return std::nullopt;
}

bool flag_at(const PerRead &p, int n) {
  const std::optional<std::string> v = p.at(n);
  // No item and an unknown word both count as not set.
  return v && (*v == "1" || *v == "y" || *v == "yes");
}

}  // namespace keypad
