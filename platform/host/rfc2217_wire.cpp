// The RFC 2217 endpoint: TCP to a serial server (ser2net, a terminal server)
// that speaks Telnet with the com port option, so the UART's rate, frame and
// DTR / RTS are set on the remote port and its modem lines come back.
//
// The connection is the socket endpoint's (connect, TCP_NODELAY, keepalive);
// the Telnet side is rfc2217::Client, fed on the wire's thread only.  What
// configure() and modem() ask for is encoded at once and leaves with the
// next write; nothing waits for the server's acknowledgements (a server on
// a device without modem lines does not acknowledge SET-CONTROL at all).
// Each connection starts the negotiation afresh, and the frame and modem
// lines the UART gave last go out again once the server agrees.  A server
// that refuses the com port option, or does not answer it within three
// seconds, is reported as a shortfall of the wire (Status::kDegraded) until
// it agrees after all or the connection ends.
#include <chrono>
#include <string>
#include <vector>

#include "host/fd_wire.h"
#include "host/rfc2217_codec.h"

namespace host {

namespace {

// What a server that refuses the com port option, or leaves it unanswered
// (rfc2217::Client::kAnswerMs), fails at: it carries the bytes but sets
// nothing on its port.  Warned about once, and on the notice line for as
// long as it lasts.
constexpr const char kUncontrolled[] = "server does not control the port";

int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class Rfc2217Endpoint : public Endpoint {
 public:
  Rfc2217Endpoint(const std::string &host, const std::string &port) : socket_(make_socket_endpoint(host, port)) {}
  bool lingers() const override { return true; }

  Result<int> open(int wake_fd, const std::atomic<bool> &stop) override {
    Result<int> fd = socket_->open(wake_fd, stop);
    controls_ = fd.ok();
    if (fd.ok()) {
      said_.clear();
      uncontrolled_ = false;
      client_.start(&said_, now_ms());
    }
    return fd;
  }

  Fault configure(int, const pc::LineSettings &s) override {
    client_.set_line(s, &said_);
    return {};
  }

  Fault modem(int, bool dtr, bool rts) override {
    client_.set_control(dtr, rts, &said_);
    return {};
  }

  Fault line_break(int, bool on) override {
    client_.set_break(on, &said_);
    return {};
  }

  bool plain_stream() const override { return false; }
  size_t incoming(uint8_t *buf, size_t n, std::vector<uint8_t> *out, News *news) override {
    rfc2217::Client::Events ev;
    size_t data = client_.decode(buf, n, now_ms(), &ev);
    out->insert(out->end(), ev.reply.begin(), ev.reply.end());
    news->modem_inputs = ev.modem;
    if (ev.refused) {
      news->trouble = kUncontrolled;
      news->shortfall = kUncontrolled;
      uncontrolled_ = true;
      controls_ = false;
    }
    if (ev.agreed && uncontrolled_) {
      news->shortfall = std::string();  // a late agreement: the settings go out now
      uncontrolled_ = false;
      controls_ = true;
    }
    return data;
  }

  // From the connect on, until the server refuses the com port option.
  bool carries_modem_inputs() const override { return controls_; }

  int deadline_ms() const override {
    int64_t d = client_.deadline(now_ms());
    return d < 0 ? -1 : int(d);
  }

  void outgoing(std::vector<uint8_t> *tx, std::vector<uint8_t> *out) override {
    out->insert(out->end(), said_.begin(), said_.end());
    said_.clear();
    rfc2217::Client::encode_data(tx->data(), tx->size(), out);
    tx->clear();
  }

 private:
  const std::unique_ptr<Endpoint> socket_;
  rfc2217::Client client_;
  std::vector<uint8_t> said_;  // negotiation and settings not yet handed to the wire
  bool uncontrolled_ = false;  // this connection's server refused the option, or did not answer
  bool controls_ = false;      // connected, and the server has not refused the option
};

}  // namespace

std::unique_ptr<Endpoint> make_rfc2217_endpoint(const std::string &host, const std::string &port) {
  return std::make_unique<Rfc2217Endpoint>(host, port);
}

}  // namespace host
