// The least a serial terminal pays to show received bytes as qlxtest's test
// screen shows them: the same two-line cells (hex value over the character,
// 26 cells a pair of rows, 10 pairs, scrolling a pair at a time), a frame
// at most every 15 ms, only the changed cells written, a scroll sent as the
// terminal's own scroll.  One read per wake-up, one write per frame, no
// threads.  The reference the flood benchmark measures the programs
// against.
//
// usage: qlx-floor DEVICE BAUD
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int kRows = 20, kCols = 78, kCells = kCols / 3, kTop = 3, kLeft = 1;  // 0-based screen place
constexpr auto kFrame = std::chrono::milliseconds(15);
using Clock = std::chrono::steady_clock;

struct Area {
  char text[kRows][kCols];
  Area() { std::memset(text, ' ', sizeof text); }
  void scroll() {
    std::memmove(text[0], text[2], sizeof text[0] * (kRows - 2));
    std::memset(text[kRows - 2], ' ', sizeof text[0] * 2);
  }
};

speed_t speed_of(long baud) {
  struct Rate {
    long baud;
    speed_t speed;
  };
  static const Rate rates[] = {{1200, B1200},   {2400, B2400},   {4800, B4800},   {9600, B9600},
                               {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}};
  for (const Rate &r : rates)
    if (r.baud == baud) return r.speed;
  return B9600;
}

void write_all(const std::string &s) {
  size_t off = 0;
  while (off < s.size()) {
    ssize_t w = ::write(1, s.data() + off, s.size() - off);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    off += size_t(w);
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: qlx-floor DEVICE BAUD\n");
    return 2;
  }
  int fd = ::open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    std::perror(argv[1]);
    return 2;
  }
  termios t{};
  if (tcgetattr(fd, &t) == 0) {
    cfmakeraw(&t);
    cfsetspeed(&t, speed_of(std::atol(argv[2])));
    tcsetattr(fd, TCSANOW, &t);
  }
  write_all("\x1b[H\x1b[2J\x1b[?25l");
  Area now, shown;
  int cell = 0, pair = 0, scrolls = 0;
  bool dirty = false;
  auto last = Clock::now() - kFrame;
  std::string out;
  for (;;) {
    int timeout = -1;
    if (dirty) {
      auto wait = std::chrono::ceil<std::chrono::milliseconds>(last + kFrame - Clock::now()).count();
      timeout = int(std::max<long long>(0, wait));
    }
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeout) < 0 && errno != EINTR) return 1;
    if (p.revents & POLLIN) {
      unsigned char buf[4096];
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return 0;
      for (ssize_t i = 0; i < n; ++i) {
        static const char hex[] = "0123456789ABCDEF";
        char *h = &now.text[2 * pair][3 * cell], *c = &now.text[2 * pair + 1][3 * cell];
        h[0] = hex[buf[i] >> 4], h[1] = hex[buf[i] & 15], h[2] = ' ';
        c[0] = ' ', c[1] = buf[i] >= 0x20 && buf[i] < 0x7F ? char(buf[i]) : '.', c[2] = ' ';
        if (++cell < kCells) continue;
        cell = 0;
        if (pair < kRows / 2 - 1) {
          ++pair;
        } else {
          now.scroll();
          ++scrolls;
        }
      }
      dirty = dirty || n > 0;
    } else if (p.revents & (POLLHUP | POLLERR)) {
      return 0;
    }
    if (!dirty || Clock::now() < last + kFrame) continue;
    out.clear();
    if (scrolls > 0) {
      int lines = std::min(2 * scrolls, kRows);
      out += "\x1b[" + std::to_string(kTop + 1) + ";" + std::to_string(kTop + kRows) + "r\x1b[" +
             std::to_string(lines) + "S\x1b[r";
      for (int s = 0; s < scrolls && s < kRows / 2; ++s) shown.scroll();
      scrolls = 0;
    }
    for (int r = 0; r < kRows; ++r) {
      int a = 0, b = kCols - 1;
      while (a < kCols && now.text[r][a] == shown.text[r][a]) ++a;
      if (a == kCols) continue;
      while (now.text[r][b] == shown.text[r][b]) --b;
      out += "\x1b[" + std::to_string(kTop + r + 1) + ";" + std::to_string(kLeft + a + 1) + "H";
      out += (r % 2) ? "\x1b[93m" : "\x1b[33m";
      out.append(&now.text[r][a], size_t(b - a + 1));
      std::memcpy(&shown.text[r][a], &now.text[r][a], size_t(b - a + 1));
    }
    write_all(out);
    last = Clock::now();
    dirty = false;
  }
}
