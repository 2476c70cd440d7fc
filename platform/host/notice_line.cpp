/*
 * Keeps one notice text for each of two ports and joins the texts of the ports in use into a
 * single line. The setters change the shared state under one mutex; when the change touches the
 * visible line they also raise the version and, after unlocking, call the waker. A reader can
 * compare versions to learn whether the line must be fetched again.
 */
#include "host/notice_line.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace host {

namespace {

struct Notices {
  std::mutex mu;
  std::array<std::string, 2> text;
  std::array<bool, 2> in_use{};
  uint64_t version = 0;
  std::function<void()> waker;
};

Notices &state() {
  static Notices *n = new Notices;  // never destroyed: wire threads may report late
  return *n;
}

}  // namespace

std::string notice_text(const std::string &port, const std::string &wire, const std::string &what) {
  const std::string dots = "...";
  // Port "COM1" with the text "lost" gives 4 + 1 + 2 + 4 = 11; the wire name gets what the width
  // leaves.
  const size_t fixed = port.size() + 1 + 2 + what.size();  // "PORT " and ": "
  std::string name = wire;
  if (fixed + name.size() > kNoticeWidth) {
    // Compared before subtracting, because a size_t below zero would wrap to a huge room. The name
    // keeps its end and loses its front.
    const size_t room = kNoticeWidth > fixed + dots.size() ? kNoticeWidth - fixed - dots.size() : 0;
    const size_t keep = std::min(room, name.size());
    name = dots + name.substr(name.size() - keep);
  }
  return port + " " + name + ": " + what;
}

void notice_set(int port, const std::string &text) {
  Notices &n = state();
  std::function<void()> waker;
  {
    std::lock_guard<std::mutex> lock(n.mu);
    // The lowest bit picks the slot, so no port number can index past the two entries.
    std::string &slot = n.text[static_cast<size_t>(port & 1)];
    if (slot == text) return;
    slot = text;
    if (!n.in_use[static_cast<size_t>(port & 1)]) return;  // not shown either way
    ++n.version;
    // Copied under the lock and called after it, so the waker may itself call notice_line()
    // without deadlocking on mu.
    waker = n.waker;
  }
  if (waker) waker();
}

void notice_port_in_use(int port, bool in_use) {
  Notices &n = state();
  std::function<void()> waker;
  {
    std::lock_guard<std::mutex> lock(n.mu);
    const size_t i = static_cast<size_t>(port & 1);
    if (n.in_use[i] == in_use) return;
    n.in_use[i] = in_use;
    if (n.text[i].empty()) return;  // the line stays as it is
    ++n.version;
    waker = n.waker;
  }
  if (waker) waker();
}

std::string notice_line() {
  Notices &n = state();
  std::lock_guard<std::mutex> lock(n.mu);
  std::string line;
  for (size_t i = 0; i < n.text.size(); ++i) {
    const std::string &t = n.text[i];
    if (t.empty() || !n.in_use[i]) continue;
    if (!line.empty()) line += "  |  ";
    line += t;
  }
  return line;
}

uint64_t notice_version() {
  Notices &n = state();
  std::lock_guard<std::mutex> lock(n.mu);
  return n.version;
}

void notice_on_change(std::function<void()> waker) {
  Notices &n = state();
  std::lock_guard<std::mutex> lock(n.mu);
  n.waker = std::move(waker);
}

}  // namespace host
