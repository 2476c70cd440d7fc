// Serial figures on a pseudo-terminal pair, printed as a small table:
//
//   pacing   bytes per second a 9600-baud flood reaches the handler at
//            (960 expected: 10 bits a byte)
//   latency  from the peer's write to the interrupt handler, beyond the
//            byte's own character time (median, 99th percentile)
//   shown    from the peer's write to the frame that shows the byte (a
//            display that stamps each frame; the program loop takes bytes
//            and waits in WaitForEvent, as the programs do), for lone bytes
//            and, in a 9600-baud flood, from the handler to the frame
//   flood    processor time of the whole process while a peer floods at
//            full speed and the program echoes every byte, wire log off and
//            on side by side (the peer runs in a child process, not counted)
//
// Usage: bench_serial [seconds per flood run, default 6]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "host/serial_ports.h"
#include "pc/dos.h"
#include "pc/machine.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
constexpr uint16_t B = 0x3F8;

// The receive handler: one byte per interrupt into a ring, as the programs do.
constexpr size_t kRing = 1 << 16;
uint8_t g_ring[kRing];
std::atomic<uint64_t> g_head{0};
Clock::time_point g_stamp[256];  // arrival time by byte value (latency run)
Clock::time_point g_at[kRing];   // arrival time by position in the ring (shown run)

void rx_handler() {
  uint8_t b = pc::inportb(B);
  uint64_t h = g_head.load(std::memory_order_relaxed);
  g_ring[h % kRing] = b;
  g_stamp[b] = Clock::now();
  g_at[h % kRing] = g_stamp[b];
  g_head.store(h + 1, std::memory_order_release);
  pc::outportb(0x20, 0x20);
}

void open_port_9600() {
  pc::disable();
  pc::outportb(B + 4, 0x00);
  pc::outportb(B + 1, 0x00);
  pc::outportb(B + 3, 0x80);
  pc::outportb(B + 0, 12);
  pc::outportb(B + 1, 0);
  pc::outportb(B + 3, 0x03);
  pc::outportb(B + 4, pc::inportb(B + 4) | 0x0F);
  pc::outportb(B + 1, 0x01);
  pc::setvect(0x0C, rx_handler);
  pc::outportb(0x21, pc::inportb(0x21) & 0xEF);
  pc::enable();
}

void put_char(uint8_t b) {
  while (!(pc::inportb(B + 5) & 0x20)) {
  }
  pc::outportb(B, b);
}

struct Pty {
  int master = -1;
  std::string path;
  Pty() {
    int slave;
    char name[128];
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
      std::perror("openpty");
      std::exit(1);
    }
    ::close(slave);
    path = name;
  }
  ~Pty() { ::close(master); }
};

bool wait_raw(const Pty &pty) {
  auto end = Clock::now() + 5s;
  while (Clock::now() < end) {
    int fd = ::open(pty.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    struct termios t {};
    bool raw = fd >= 0 && tcgetattr(fd, &t) == 0 && !(t.c_lflag & ICANON);
    if (fd >= 0) ::close(fd);
    if (raw) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

double cpu_seconds() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

double char_ms_9600() { return 10.0 / 9600.0 * 1000.0; }

void latency_run() {
  Pty pty;
  pc::Machine m(pc::MachineOptions{false, false});
  host::SerialPortsOptions o;
  o.wires = {pty.path, "none"};
  auto ports = host::attach_serial(m, o);
  open_port_9600();
  if (!wait_raw(pty)) {
    std::printf("latency: the wire did not open\n");
    return;
  }
  std::vector<double> beyond;
  const int samples = 400;
  for (int i = 0; i < samples; ++i) {
    uint8_t b = uint8_t(i);
    uint64_t before = g_head.load();
    auto t0 = Clock::now();
    if (::write(pty.master, &b, 1) != 1) break;
    auto limit = t0 + 1s;
    while (g_head.load(std::memory_order_acquire) == before && Clock::now() < limit) std::this_thread::sleep_for(50us);
    if (g_head.load() == before) continue;
    double ms = std::chrono::duration<double, std::milli>(g_stamp[b] - t0).count();
    beyond.push_back(ms - char_ms_9600());
    std::this_thread::sleep_for(4ms);
  }
  std::sort(beyond.begin(), beyond.end());
  if (beyond.empty()) return;
  double median = beyond[beyond.size() / 2];
  double p99 = beyond[std::min(beyond.size() - 1, beyond.size() * 99 / 100)];
  std::printf("latency   %zu bytes, beyond one character time (%.3f ms): median %.3f ms, p99 %.3f ms\n", beyond.size(),
              char_ms_9600(), median, p99);
}

// The screen side of the shown run: the program keeps the count of bytes it
// has taken in the first cells; each frame stamps the bytes it shows first.
class StampDisplay : public pc::Display {
 public:
  std::vector<Clock::time_point> shown;
  uint64_t frames = 0;
  void present(const pc::Screen &s) override {
    uint64_t n = 0;
    for (int i = 0; i < 4; ++i) n |= uint64_t(s.cells[0][i].ch) << (8 * i);
    const auto now = Clock::now();
    if (n > shown.size()) ++frames;
    while (shown.size() < n) shown.push_back(now);
  }
  void bell() override {}
};

struct Percentiles {
  double median = 0, p99 = 0;
};

Percentiles percentiles(std::vector<double> v) {
  Percentiles p;
  if (v.empty()) return p;
  std::sort(v.begin(), v.end());
  p.median = v[v.size() / 2];
  p.p99 = v[std::min(v.size() - 1, v.size() * 99 / 100)];
  return p;
}

void shown_run() {
  Pty pty;
  pc::Machine m(pc::MachineOptions{true, false});
  StampDisplay display;
  m.set_display(&display);
  host::SerialPortsOptions o;
  o.wires = {pty.path, "none"};
  auto ports = host::attach_serial(m, o);
  open_port_9600();
  if (!wait_raw(pty)) {
    std::printf("shown: the wire did not open\n");
    return;
  }
  uint64_t taken = 0;
  const uint64_t first = g_head.load();
  auto show_count = [&] {
    for (int i = 0; i < 4; ++i) m.screen().cells[0][i].ch = uint8_t(taken >> (8 * i));
  };
  show_count();
  // The programs' receive loop: take what came, else wait.
  auto run_until = [&](auto done, Clock::time_point give_up) {
    while (!done() && Clock::now() < give_up) {
      if (g_head.load(std::memory_order_acquire) - first > taken) {
        ++taken;
        show_count();
        continue;
      }
      pc::WaitForEvent(250);
    }
  };
  std::thread peer;
  // Lone bytes, a few milliseconds apart.
  const int lone = 300;
  std::vector<Clock::time_point> written(lone);
  peer = std::thread([&] {
    for (int i = 0; i < lone; ++i) {
      uint8_t b = uint8_t(i);
      written[size_t(i)] = Clock::now();
      if (::write(pty.master, &b, 1) != 1) break;
      std::this_thread::sleep_for(4ms);
    }
  });
  run_until([&] { return taken >= uint64_t(lone); }, Clock::now() + 10s);
  peer.join();
  pc::present();
  std::vector<double> lone_ms;
  for (size_t i = 0; i < size_t(lone) && i < display.shown.size(); ++i)
    lone_ms.push_back(std::chrono::duration<double, std::milli>(display.shown[i] - written[i]).count() -
                      char_ms_9600());
  // A flood at line rate: the peer writes far ahead, the line paces it.
  const size_t flood = 2000;
  const uint64_t flood_first = taken;
  const uint64_t frames0 = display.frames;
  std::vector<uint8_t> bytes(flood, 0x55);
  if (::write(pty.master, bytes.data(), bytes.size()) != ssize_t(bytes.size())) std::printf("shown: short write\n");
  run_until([&] { return taken >= flood_first + flood; }, Clock::now() + 10s);
  pc::present();
  std::vector<double> flood_ms;
  for (uint64_t k = flood_first; k < taken && k < display.shown.size(); ++k)
    flood_ms.push_back(std::chrono::duration<double, std::milli>(display.shown[k] - g_at[(first + k) % kRing]).count());
  const Percentiles a = percentiles(lone_ms), b = percentiles(flood_ms);
  std::printf("shown     %zu lone bytes, beyond one character time: median %.3f ms, p99 %.3f ms (target 2 / 10)\n",
              lone_ms.size(), a.median, a.p99);
  std::printf("shown     %zu flood bytes, handler to frame: median %.3f ms, p99 %.3f ms, %.1f bytes a frame\n",
              flood_ms.size(), b.median, b.p99,
              display.frames > frames0 ? double(flood_ms.size()) / double(display.frames - frames0) : 0.0);
  m.set_display(nullptr);
}

// A peer that writes as fast as the pty takes bytes and reads whatever comes
// back; runs in a child so its processor time is not the program's.
pid_t start_flooder(int master) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  uint8_t out[256], in[256];
  for (int i = 0; i < 256; ++i) out[i] = uint8_t(i);
  for (;;) {
    pollfd p{master, POLLIN | POLLOUT, 0};
    if (poll(&p, 1, 1000) < 0) continue;
    if (p.revents & POLLIN) {
      ssize_t n = read(master, in, sizeof in);
      (void)n;
    }
    if (p.revents & POLLOUT) {
      ssize_t n = write(master, out, sizeof out);
      (void)n;
    }
    if (p.revents & (POLLHUP | POLLERR)) usleep(10000);
  }
}

struct Flood {
  double cpu_percent;
  double bytes_per_s;
};

Flood flood_run(bool log, double seconds) {
  Pty pty;
  pid_t child = start_flooder(pty.master);
  std::string log_path = "/tmp/qlx-bench-serial-" + std::to_string(getpid()) + ".log";
  Flood f{0, 0};
  {
    pc::Machine m(pc::MachineOptions{false, false});
    host::SerialPortsOptions o;
    o.wires = {pty.path, "none"};
    if (log) o.wire_log = log_path;
    auto ports = host::attach_serial(m, o);
    open_port_9600();
    if (wait_raw(pty)) {
      uint64_t tail = g_head.load();
      auto echo_for = [&](Clock::duration d) {
        auto end = Clock::now() + d;
        while (Clock::now() < end) {
          uint64_t head = g_head.load(std::memory_order_acquire);
          if (head == tail) {
            pc::WaitForEvent(50);
            continue;
          }
          put_char(g_ring[tail % kRing]);
          ++tail;
        }
      };
      echo_for(1s);  // the host queue fills, the pace settles
      double c0 = cpu_seconds();
      uint64_t h0 = g_head.load();
      auto t0 = Clock::now();
      echo_for(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
      double wall = std::chrono::duration<double>(Clock::now() - t0).count();
      f.cpu_percent = (cpu_seconds() - c0) / wall * 100.0;
      f.bytes_per_s = double(g_head.load() - h0) / wall;
      pc::outportb(B + 1, 0);
      pc::outportb(B + 4, 0);
    }
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  unlink(log_path.c_str());
  return f;
}

}  // namespace

constexpr const char kUsage[] =
    "Usage: bench_serial [SECONDS]\n"
    "Serial figures at 9600 baud 8N1 through a pseudo-terminal: pacing, latency to the\n"
    "handler and to the frame, processor time of a flood with the wire log off and on.\n"
    "  SECONDS  length of each of the four flood runs (default 6; the whole run takes\n"
    "           about 4 x SECONDS + 9 s)\n";

int main(int argc, char **argv) {
  double seconds = 6.0;
  if (argc > 1) {
    const std::string arg = argv[1];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    char *end = nullptr;
    seconds = std::strtod(argv[1], &end);
    if (argc > 2 || end == argv[1] || *end != '\0' || !(seconds > 0)) {
      std::fprintf(stderr, "bench_serial: not a number of seconds: '%s'\n%s", argv[argc > 2 ? 2 : 1], kUsage);
      return 2;
    }
  }
  std::printf("serial figures at 9600 baud 8N1 through a pseudo-terminal\n");
  latency_run();
  shown_run();
  Flood off1 = flood_run(false, seconds);
  Flood on1 = flood_run(true, seconds);
  Flood off2 = flood_run(false, seconds);
  Flood on2 = flood_run(true, seconds);
  double off = (off1.cpu_percent + off2.cpu_percent) / 2, on = (on1.cpu_percent + on2.cpu_percent) / 2;
  std::printf("pacing    %.1f bytes/s received (960 expected)\n", (off1.bytes_per_s + off2.bytes_per_s) / 2);
  std::printf("flood     log off: %.2f %% / %.2f %% of one core;  log on: %.2f %% / %.2f %%\n", off1.cpu_percent,
              off2.cpu_percent, on1.cpu_percent, on2.cpu_percent);
  std::printf("flood     the wire log adds %.1f %% processor time (target: under 20 %%)\n",
              off > 0 ? (on - off) / off * 100.0 : 0.0);
  return 0;
}
