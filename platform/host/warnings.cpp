#include "host/warnings.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include <unistd.h>

#include "host/fd_io.h"

namespace host {

namespace {

struct Kept {
  std::string text;
  bool written = false;  // on standard error already
};

struct Warnings {
  std::mutex mu;
  bool taken = false;
  std::vector<Kept> kept;
};

// The held warnings as one text, for a crash: rebuilt under the lock
// whenever the held set changes, read by the crash path without any lock.
// Two buffers, so the one a crash reads is never the one being rebuilt.
struct CrashCopy {
  char text[2][4096];
  std::atomic<size_t> length[2];
  std::atomic<int> current{-1};  // buffer to show, -1: nothing held
};
CrashCopy g_crash_copy;

void refresh_crash_copy(const Warnings &w) {
  if (!w.taken || std::none_of(w.kept.begin(), w.kept.end(), [](const Kept &k) { return !k.written; })) {
    g_crash_copy.current.store(-1);
    return;
  }
  const int next = g_crash_copy.current.load() == 0 ? 1 : 0;
  char *out = g_crash_copy.text[next];
  const size_t room = sizeof g_crash_copy.text[next];
  size_t n = 0;
  for (const Kept &k : w.kept) {
    if (k.written) continue;
    const std::string &m = k.text;
    if (n + m.size() + 1 > room) break;
    std::memcpy(out + n, m.data(), m.size());
    n += m.size();
    out[n++] = '\n';
  }
  g_crash_copy.length[next].store(n);
  g_crash_copy.current.store(next);
}

Warnings &state() {
  static Warnings *w = new Warnings;  // never destroyed: wire threads may warn late
  return *w;
}

void write_line(const std::string &message) {
  const std::string line = message + "\n";
  write_all(STDERR_FILENO, line.data(), line.size());
}

}  // namespace

void warn(const std::string &message) {
  Warnings &w = state();
  std::lock_guard<std::mutex> lock(w.mu);
  const bool known = std::any_of(w.kept.begin(), w.kept.end(), [&](const Kept &k) { return k.text == message; });
  if (known) return;
  if (w.kept.size() == kMaxWarningsKept) w.kept.erase(w.kept.begin());
  w.kept.push_back(Kept{message, !w.taken});
  if (!w.taken) write_line(message);
  refresh_crash_copy(w);
}

void warnings_screen_taken(bool taken) {
  Warnings &w = state();
  std::lock_guard<std::mutex> lock(w.mu);
  bool given_back = w.taken && !taken;
  w.taken = taken;
  if (given_back)
    for (Kept &k : w.kept)
      if (!k.written) {
        write_line(k.text);
        k.written = true;
      }
  refresh_crash_copy(w);
}

void warnings_write_for_crash(int fd) {
  const int i = g_crash_copy.current.exchange(-1);
  if (i < 0) return;
  write_all(fd, g_crash_copy.text[i], g_crash_copy.length[i].load());
}

std::vector<std::string> warnings_kept() {
  Warnings &w = state();
  std::lock_guard<std::mutex> lock(w.mu);
  std::vector<std::string> texts;
  for (const Kept &k : w.kept) texts.push_back(k.text);
  return texts;
}

}  // namespace host
