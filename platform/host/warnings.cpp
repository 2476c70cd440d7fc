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
  std::string key;       // empty: a warning nothing replaces
  std::string text;      // what it says (written, or to be written)
  bool written = false;  // on standard error already
  // A keyed warning about something not settled yet (a wire still down):
  // what it says by the time the screen is given back.  Told again then if
  // it is not what was written.
  bool open = false;
  std::string later;

  // What the screen's give-back (or a crash under the screen) has to write.
  const std::string *due() const {
    if (!written) return &text;
    if (open && later != text) return &later;
    return nullptr;
  }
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
  if (!w.taken || std::none_of(w.kept.begin(), w.kept.end(), [](const Kept &k) { return k.due() != nullptr; })) {
    g_crash_copy.current.store(-1);
    return;
  }
  const int next = g_crash_copy.current.load() == 0 ? 1 : 0;
  char *out = g_crash_copy.text[next];
  const size_t room = sizeof g_crash_copy.text[next];
  size_t n = 0;
  for (const Kept &k : w.kept) {
    if (!k.due()) continue;
    const std::string &m = *k.due();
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

void warn(const std::string &message) { warn_as("", message, message, false); }

void warn_as(const std::string &key, const std::string &now, const std::string &later, bool open) {
  Warnings &w = state();
  std::lock_guard<std::mutex> lock(w.mu);
  const std::string &message = w.taken ? later : now;
  if (key.empty()) {
    const bool known = std::any_of(w.kept.begin(), w.kept.end(), [&](const Kept &k) { return k.text == message; });
    if (known) return;
  } else {
    auto last = std::find_if(w.kept.rbegin(), w.kept.rend(), [&](const Kept &k) { return k.key == key; });
    if (last != w.kept.rend() && !last->written) {
      last->text = message;  // still held: it says what is true now
      last->open = open;
      last->later = later;
      refresh_crash_copy(w);
      return;
    }
    if (last != w.kept.rend()) last->open = false;  // what it wrote is superseded by this one
  }
  if (w.kept.size() == kMaxWarningsKept) w.kept.erase(w.kept.begin());
  w.kept.push_back(Kept{key, message, !w.taken, open, later});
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
      if (const std::string *due = k.due()) {
        write_line(*due);
        k.text = *due;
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
