// The TCP endpoint: a raw byte stream to HOST:PORT, as a serial server such
// as ser2net offers it.  The frame and the modem lines do not travel (the
// server's own settings rule; rfc2217:// carries them); the wire log still
// records them.  TCP_NODELAY and keepalive on every connection.
#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "host/fd_io.h"
#include "host/fd_wire.h"

namespace host {

namespace {

constexpr int kConnectMs = 3000;

// A server that vanishes without a word (its machine off, a cable pulled)
// is noticed by keepalive probes: the first after this long idle, then
// kKeepIntervalS apart, lost after kKeepCount unanswered.
constexpr int kKeepIdleS = 10, kKeepIntervalS = 5, kKeepCount = 3;

// Bytes go out as the program sends them (no Nagle delay), and a dead peer
// is noticed.
void set_options(int s) {
  const int one = 1;
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  ::setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
  ::setsockopt(s, IPPROTO_TCP, TCP_KEEPIDLE, &kKeepIdleS, sizeof kKeepIdleS);
  ::setsockopt(s, IPPROTO_TCP, TCP_KEEPINTVL, &kKeepIntervalS, sizeof kKeepIntervalS);
  ::setsockopt(s, IPPROTO_TCP, TCP_KEEPCNT, &kKeepCount, sizeof kKeepCount);
}

class SocketEndpoint : public Endpoint {
 public:
  SocketEndpoint(std::string host, std::string port) : host_(std::move(host)), port_(std::move(port)) {}
  bool lingers() const override { return true; }

  Result<int> open(int wake_fd, const std::atomic<bool> &stop) override {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    int rc = ::getaddrinfo(host_.c_str(), port_.c_str(), &hints, &list);
    if (rc != 0) return Fault("cannot resolve " + host_ + ": " + ::gai_strerror(rc));
    int fd = -1;
    Fault fault("cannot connect");
    for (addrinfo *ai = list; ai && fd < 0 && !stop; ai = ai->ai_next) {
      int s = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
      if (s < 0) {
        fault = connect_fault(errno);
        continue;
      }
      int err = 0;
      if (::connect(s, ai->ai_addr, ai->ai_addrlen) != 0) {
        err = errno;
        if (err == EINPROGRESS) err = wait_connected(s, wake_fd, stop);
      }
      if (err == 0) {
        set_options(s);
        fd = s;
      } else {
        ::close(s);
        fault = connect_fault(err);
      }
    }
    ::freeaddrinfo(list);
    if (fd < 0) return fault;
    return fd;
  }

 private:
  static Fault connect_fault(int err) { return Fault(std::string("cannot connect: ") + std::strerror(err), err); }

  static int wait_connected(int s, int wake_fd, const std::atomic<bool> &stop) {
    for (int waited = 0; waited < kConnectMs && !stop;) {
      pollfd p[2] = {{s, POLLOUT, 0}, {wake_fd, POLLIN, 0}};
      int n = ::poll(p, 2, 100);
      waited += 100;
      if (n <= 0) continue;
      if (p[0].revents) {
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len);
        return err;
      }
      if (p[1].revents & POLLIN) drain_wake(wake_fd);  // a setting changed; the wire applies it later
    }
    return stop ? ECANCELED : ETIMEDOUT;
  }

  const std::string host_;
  const std::string port_;
};

}  // namespace

std::unique_ptr<Endpoint> make_socket_endpoint(const std::string &host, const std::string &port) {
  return std::make_unique<SocketEndpoint>(host, port);
}

}  // namespace host
