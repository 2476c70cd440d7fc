#include "host/serial_wire.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/fd_wire.h"
#include "host/file_paths.h"
#include "host/wire_url.h"

namespace host {

std::unique_ptr<Wire> make_loop_wire(Wire::Observer observer);  // loop_wire.cpp
std::unique_ptr<Wire> make_no_wire(const std::string &name);    // loop_wire.cpp

namespace {

// A descriptor the caller holds: every open is a duplicate of it, so the
// wire's own close at the end (or after a loss) leaves the caller's open.
class HeldEndpoint : public Endpoint {
 public:
  explicit HeldEndpoint(int fd) : fd_(fd) {}
  Result<int> open(int, const std::atomic<bool> &) override {
    const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return Fault::from_errno(errno);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
  }

 private:
  int fd_;
};

}  // namespace

Fault check_wire_url(const std::string &url) { return parse_wire_url(url).fault(); }

std::unique_ptr<Wire> make_wire(const std::string &url, Wire::Observer observer, int retry_ms) {
  const Result<WireUrl> read = parse_wire_url(url);
  if (!read.ok()) {
    observer(Wire::Status::kTrouble, read.fault().text());
    return make_no_wire(url);
  }
  const WireUrl &parsed = read.value();
  switch (parsed.kind) {
    case WireUrl::Kind::kNone: return make_no_wire(url);
    case WireUrl::Kind::kLoop: return make_loop_wire(std::move(observer));
    case WireUrl::Kind::kDevice:
      // A relative device path is fixed against the directory the program
      // started in: the wire is reopened later from its own thread, and the
      // file pick dialog changes the current directory while it is shown.
      return std::make_unique<FdWire>(url, make_device_endpoint(absolute_path(parsed.path)), std::move(observer),
                                      retry_ms);
    case WireUrl::Kind::kSocket:
      return std::make_unique<FdWire>(url, make_socket_endpoint(parsed.host, parsed.port), std::move(observer),
                                      retry_ms);
    case WireUrl::Kind::kRfc2217:
      return std::make_unique<FdWire>(url, make_rfc2217_endpoint(parsed.host, parsed.port), std::move(observer),
                                      retry_ms);
  }
  return make_no_wire(url);
}

std::unique_ptr<Wire> make_descriptor_wire(const std::string &name, int fd, Wire::Observer observer) {
  return std::make_unique<FdWire>(name, std::make_unique<HeldEndpoint>(fd), std::move(observer));
}

std::string wire_url_from_env(int port) {
  const char *v = std::getenv(port == 0 ? "QLX_COM1" : "QLX_COM2");
  if (v && *v) return v;
  return port == 0 ? "/dev/ttyS0" : "/dev/ttyS1";
}

}  // namespace host
