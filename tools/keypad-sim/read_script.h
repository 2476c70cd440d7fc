// What keypad-sim's command line asks of the keypad's reads: the scripted
// passwords and the faults a test puts into a reply (a stray byte ahead of
// the frame, a zero byte in it, no reply at all).
//
// How it works: each fault option holds either one value for every read or
// a comma-separated list with an item per read, read 1 first; a read past
// the list's end gets no item, so the option does not apply to it.  The
// passwords are a plain list, one per read; reads past its end wait for a
// typed line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace keypad {

// The comma-separated items of `list`; an empty item stays (",x" is "", "x").
std::vector<std::string> split(const std::string &list);

// An option's value per read: one value for every read, or a list with an
// item per read.
class PerRead {
 public:
  void set_all(const std::string &value);
  // A value without a comma is for every read; one with commas a list.
  void set(const std::string &value);
  // The item for read `n` (1-based), if any.
  std::optional<std::string> at(int n) const;

 private:
  bool every_ = false;
  std::string all_;
  std::vector<std::string> items_;
};

// Whether the item for read `n` is set: "1", "y" or "yes".
bool flag_at(const PerRead &p, int n);

struct ReadScript {
  std::optional<std::vector<std::string>> passwords;  // --password, one per read
  PerRead stray;                                      // --stray: 0x55 ahead of the frame
  PerRead zero;                                       // --zero: the frame byte made zero
  PerRead silent;                                     // --silent: no reply
};

}  // namespace keypad
