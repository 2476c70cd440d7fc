#include "host/serial_wire.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/fd_wire.h"
#include "host/file_paths.h"

namespace host {

std::unique_ptr<Wire> make_loop_wire(Wire::Observer observer);  // loop_wire.cpp
std::unique_ptr<Wire> make_no_wire(const std::string &name);    // loop_wire.cpp

namespace {

// "HOST:PORT" or "[V6ADDR]:PORT"; false when malformed.
bool split_host_port(const std::string &s, std::string *host, std::string *port) {
  size_t colon;
  if (!s.empty() && s[0] == '[') {
    size_t close = s.find(']');
    if (close == std::string::npos || close + 1 >= s.size() || s[close + 1] != ':') return false;
    *host = s.substr(1, close - 1);
    colon = close + 1;
  } else {
    colon = s.rfind(':');
    if (colon == std::string::npos) return false;
    *host = s.substr(0, colon);
  }
  *port = s.substr(colon + 1);
  if (host->empty() || port->empty() || port->size() > 5) return false;
  for (char c : *port)
    if (c < '0' || c > '9') return false;
  return std::atoi(port->c_str()) > 0 && std::atoi(port->c_str()) < 65536;
}

// The wires reached over TCP, by their URL's scheme.
struct TcpScheme {
  const char *prefix;
  std::unique_ptr<Endpoint> (*endpoint)(const std::string &host, const std::string &port);
};
constexpr TcpScheme kTcpSchemes[] = {
    {"socket://", make_socket_endpoint},
    {"rfc2217://", make_rfc2217_endpoint},
};

// A descriptor the caller holds: every open is a duplicate of it, so the
// wire's own close at the end (or after a loss) leaves the caller's open.
class HeldEndpoint : public Endpoint {
 public:
  explicit HeldEndpoint(int fd) : fd_(fd) {}
  int open(int, const std::atomic<bool> &, std::string *reason) override {
    const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
      *reason = std::strerror(errno);
      return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
  }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<Wire> make_wire(const std::string &url, Wire::Observer observer, int retry_ms) {
  if (url == "none") return make_no_wire(url);
  if (url == "loop://") return make_loop_wire(std::move(observer));
  for (const TcpScheme &scheme : kTcpSchemes) {
    const std::string prefix = scheme.prefix;
    if (url.rfind(prefix, 0) != 0) continue;
    std::string host, port;
    if (!split_host_port(url.substr(prefix.size()), &host, &port)) {
      observer(Wire::Status::trouble, "not of the form " + prefix + "HOST:PORT");
      return make_no_wire(url);
    }
    return std::make_unique<FdWire>(url, scheme.endpoint(host, port), std::move(observer), retry_ms);
  }
  if (url.find("://") != std::string::npos) {
    observer(Wire::Status::trouble,
             "unknown kind of wire (device path, loop://, socket://HOST:PORT, rfc2217://HOST:PORT or none)");
    return make_no_wire(url);
  }
  // A relative device path is fixed against the directory the program
  // started in: the wire is reopened later from its own thread, and the file
  // pick dialog changes the current directory while it is shown.
  return std::make_unique<FdWire>(url, make_device_endpoint(AbsolutePath(url)), std::move(observer), retry_ms);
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
