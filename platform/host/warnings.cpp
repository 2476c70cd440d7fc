#include "host/warnings.h"

#include <algorithm>
#include <mutex>

#include <unistd.h>

namespace host {

namespace {

struct Warnings {
  std::mutex mu;
  bool taken = false;
  std::vector<std::string> kept;
};

Warnings &state() {
  static Warnings *w = new Warnings;  // never destroyed: wire threads may warn late
  return *w;
}

void write_line(const std::string &message) {
  std::string line = message + "\n";
  const char *p = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n <= 0) return;
    p += n;
    left -= size_t(n);
  }
}

}  // namespace

void warn(const std::string &message) {
  Warnings &w = state();
  std::lock_guard<std::mutex> lock(w.mu);
  bool known = std::find(w.kept.begin(), w.kept.end(), message) != w.kept.end();
  if (!known) {
    if (w.kept.size() == kMaxWarningsKept) w.kept.erase(w.kept.begin());
    w.kept.push_back(message);
  }
  if (!w.taken) write_line(message);
}

void warnings_screen_taken(bool taken) {
  Warnings &w = state();
  std::lock_guard<std::mutex> lock(w.mu);
  bool given_back = w.taken && !taken;
  w.taken = taken;
  if (given_back)
    for (const std::string &m : w.kept) write_line(m);
}

std::vector<std::string> warnings_kept() {
  Warnings &w = state();
  std::lock_guard<std::mutex> lock(w.mu);
  return w.kept;
}

}  // namespace host
