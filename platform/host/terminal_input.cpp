/*
 * Reads the terminal on a thread of its own: poll waits for bytes, a decoder deadline or the stop
 * descriptor, and decoded keys and mouse presses go to the machine from that thread. Destruction
 * wakes the thread and waits for it to end.
 */
#include "host/terminal_input.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <poll.h>
#include <unistd.h>
#include <vector>

#include "host/fd_io.h"
#include "host/key_decoder.h"
#include "pc/machine.h"

namespace host {
namespace {

uint64_t monotonic_ms() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

TerminalInput::TerminalInput(int tty_fd, pc::Machine &machine) : tty_fd_(tty_fd), machine_(machine) {
  stop_fd_ = make_wake_fd();
  // Without a stop descriptor the thread could not be woken to end, so none is started and no
  // input is read.
  if (stop_fd_ < 0) return;
  thread_ = std::thread([this] { run(); });
}

TerminalInput::~TerminalInput() {
  if (thread_.joinable()) {
    post_wake(stop_fd_);
    // Join before the close below: the thread polls stop_fd_ until it returns.
    thread_.join();
  }
  if (stop_fd_ >= 0) ::close(stop_fd_);
}

void TerminalInput::run() {
  KeyDecoder decoder;
  std::vector<InputEvent> events;
  auto deliver = [&] {
    for (const InputEvent &ev : events) {
      if (ev.kind == InputEvent::kKey)
        machine_.type_key(ev.key);
      else
        machine_.mouse_press(ev.button, ev.row, ev.col);
    }
    events.clear();
  };
  for (;;) {
    pollfd fds[2] = {{tty_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    // A negative deadline makes poll wait without limit; otherwise that many milliseconds without
    // input lead to decoder.timeout(), which may still yield events.
    const int64_t deadline = decoder.pending_deadline(monotonic_ms());
    const int timeout = deadline < 0 ? -1 : static_cast<int>(deadline);
    int n = poll(fds, 2, timeout);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    if (n == 0) {
      decoder.timeout(monotonic_ms(), events);
      deliver();
      continue;
    }
    if (fds[0].revents & POLLIN) {
      uint8_t buf[256];
      ssize_t got = ::read(tty_fd_, buf, sizeof buf);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) return;  // hung up
      const uint64_t now = monotonic_ms();
      for (ssize_t i = 0; i < got; ++i) decoder.feed(buf[i], now, events);
      deliver();
    } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      return;
    }
  }
}

}  // namespace host
