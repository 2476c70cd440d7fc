// A wire on a file descriptor (a tty device or a TCP socket), driven by one
// thread: it opens the endpoint, retries it about once a second while it
// cannot be had, reads what arrives into the port (as much and when the
// port says: next_take()), writes what the port sends, and applies frame
// and modem lines.
//
// The wire is first opened when the program first uses the port (programs
// a frame, raises DTR or RTS, or sends), so a port the program never opens
// is left to others, its modem lines untouched.
//
// How it works: apply(), set_modem(), set_break() and send() only note the request under
// a short lock and wake the thread through an eventfd; the thread alone owns
// the descriptor.  Sends made before the first attempt to open the wire has
// ended wait for it (a program speaks as soon as it has programmed the
// port, and the port of a PC is ready by then); once an attempt has failed
// or the wire went away, sends are dropped, as on a cable that is
// unplugged.  Sends that find kMaxTx bytes still unwritten (the peer
// stopped reading) are dropped too, so the program never waits on a peer.
// Loss: POLLHUP / POLLERR, end of file, or an error such as EIO.  A wire
// whose endpoint says it cannot come back (a pseudo-terminal named by its
// /dev/pts path: the number goes to the next pair anyone opens) is not
// tried again, nor is one whose endpoint refuses it for good (the
// program's own terminal).
// A read that held more of the endpoint's protocol than of the port's bytes
// (a storm of modem-state notifications, a flood of Telnet commands) is
// followed by the next read only after a pass of kProtocolRestMs: what the
// far end sends meanwhile waits in the socket, and the next read takes it
// in one go, so many notifications give one state, the latest, and a
// hostile server costs a read a pass (TCP's flow control holds it back).
// Writes and requests are not held up by the rest.
// A plain stream (not Telnet) may also be read on the main flow's thread
// at a pass it takes (take_here): the descriptor changes, and every read
// with its hand-over, under read_mu_; what such a read finds amiss (end of
// file, an error) it leaves to the thread, which it wakes.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/serial_wire.h"

namespace host {

// How a wire is reached.  Called on the wire's thread only.
class Endpoint {
 public:
  virtual ~Endpoint() = default;
  // A descriptor (non-blocking), or the reason it cannot be had now.
  // A slow open gives up when `stop` turns true (`wake_fd` becomes readable
  // then; open() may drain it).
  virtual Result<int> open(int wake_fd, const std::atomic<bool> &stop) = 0;
  // Apply a frame / modem lines; no fault, or what went wrong.
  virtual Fault configure(int, const pc::LineSettings &) { return {}; }
  virtual Fault modem(int, bool, bool) { return {}; }
  // A break on or off, on an endpoint that carries the modem lines (see
  // carries_modem_inputs); no fault, or what went wrong.
  virtual Fault line_break(int, bool) { return {}; }
  // Called before the wire's descriptor is closed.
  virtual void release(int) {}
  // Whether the wire stays open a moment after its last write before it is
  // closed at the end: a serial server may drop what it has not yet put on
  // its line when the connection ends (ser2net shuts its port down on a
  // remote close), so the program's last words get kLingerMs to go out.
  virtual bool lingers() const { return false; }
  // Whether a wire that went away can come back under the same name.
  virtual bool may_return() const { return true; }
  // Whether the open that just failed fails for good (not tried again).
  virtual bool refused() const { return false; }
  // While open: whether the far end's modem inputs come through (a device
  // whose modem-line ioctls work, a server that controls its port), and
  // what the endpoint learned of them outside incoming() (a watcher of the
  // device's lines, which wakes the wire through `wake_fd`): MSR bits, or
  // -1 for no news.
  virtual bool carries_modem_inputs() const { return false; }
  virtual int modem_news() { return -1; }

  // For a stream that carries a protocol beside the port's bytes (Telnet
  // with the com port option); the defaults are a plain byte stream.
  // incoming(): what was read, with the port's bytes moved to the front of
  // `buf` and counted in the result; answers for the far end are appended
  // to `out`, and what the far end reported is left in `news`.
  // outgoing(): appends to `out` what the endpoint has to say (what
  // configure() and modem() asked for, say) and then the port's bytes `tx`
  // as the stream carries them; `tx` is left empty.
  struct News {
    int modem_inputs = -1;  // the far end's modem lines (MSR bits); -1: no news
    std::string trouble;    // something the user should hear of (once)
    // The far end stopped doing what the wire needs of it (a serial server
    // that does not take the port's settings): what it fails at, told as
    // Status::kDegraded; an empty text when it does again (kRecovered).
    // Unset: no news.
    std::optional<std::string> shortfall;
  };
  virtual size_t incoming(uint8_t *, size_t n, std::vector<uint8_t> *, News *) { return n; }
  // Whether the stream is the port's bytes alone (incoming() keeps them as
  // they are), so another thread may read it (FdWire::take_here).
  virtual bool plain_stream() const { return true; }
  // Milliseconds until incoming() wants to be called even with nothing
  // read (n = 0: a time-out of the protocol); -1: none.
  virtual int deadline_ms() const { return -1; }
  virtual void outgoing(std::vector<uint8_t> *tx, std::vector<uint8_t> *out) {
    if (out->empty())
      out->swap(*tx);
    else
      out->insert(out->end(), tx->begin(), tx->end());
    tx->clear();
  }
};

std::unique_ptr<Endpoint> make_device_endpoint(const std::string &path);
// Why a device could not be opened (an errno of open()), in words a user
// acts on.
std::string device_open_failure(int err);
std::unique_ptr<Endpoint> make_socket_endpoint(const std::string &host, const std::string &port);
// TCP to a serial server speaking RFC 2217 (rfc2217_wire.cpp).
std::unique_ptr<Endpoint> make_rfc2217_endpoint(const std::string &host, const std::string &port);

class FdWire : public Wire {
 public:
  static constexpr size_t kMaxTx = 64 * 1024;
  static constexpr size_t kMaxOut = 4 * kMaxTx;  // unwritten bytes beyond which nothing more is read
  static constexpr int kRetryMs = kWireRetryMs;  // the default retry interval
  static constexpr int kFlushMs = 500;           // writing out what is left, at the end
  static constexpr int kLingerMs = 250;          // open after the last write, at the end (lingers())

  // `retry_ms`: how often a wire that cannot be opened, or went away, is
  // tried again.
  FdWire(std::string name, std::unique_ptr<Endpoint> endpoint, Observer observer, int retry_ms = kRetryMs);
  ~FdWire() override;

  std::string name() const override { return name_; }
  bool carries_modem_inputs() const override { return modem_carried_.load(); }
  void attach(pc::RxSink *sink) override;
  void apply(const pc::LineSettings &s) override;
  void set_modem(bool dtr, bool rts) override;
  void send(uint8_t byte) override;
  bool carries() const override;
  bool set_break(bool on) override;
  bool takes_here() const override { return here_.load(); }
  bool take_here() override;
  void rouse() override { wake(); }

 private:
  // The thread's states; the closed state's memory of its attempts.
  struct Reopening {
    std::chrono::steady_clock::time_point next_try{};
    std::string last_unavailable;
    bool quiet_next = false;  // just lost: the loss was told, the reopen failure need not be
  };
  void run();
  void wait_to_be_asked();
  void try_open(Reopening &r);
  void serve(Reopening &r);
  pc::RxTake sink_take();
  void sleep_until(std::chrono::steady_clock::time_point at);
  void wake();
  void take_wake();  // drain the eventfd, then let the next change post
  void lose(const std::string &reason);
  void apply_pending();
  void flush_before_close();
  void linger_before_close();
  ssize_t write_out();  // as much of out_ as the descriptor takes now
  size_t take_in(uint8_t *buf, size_t n);
  void tell_trouble(const std::string &trouble);
  bool takes_byte() const;  // whether send() keeps a byte now; under mu_
  void hand_over_modem(int lines);

  const std::string name_;
  const std::unique_ptr<Endpoint> endpoint_;
  const Observer observer_;
  const int retry_ms_;
  int wake_fd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<bool> modem_carried_{false};  // the endpoint's answer while open

  std::chrono::steady_clock::time_point last_write_{};  // of any bytes, on the thread
  std::chrono::steady_clock::time_point rest_until_{};  // no read before then (the last one was mostly protocol)
  std::mutex sink_mu_;                                  // held over receive(); never taken under mu_
  pc::RxSink *sink_ = nullptr;
  // Held over a read and its hand-over, and while the descriptor changes:
  // the main flow may read a plain stream too (take_here), and the bytes
  // of two reads must reach the port in the order they were read.  Taken
  // before sink_mu_.
  std::mutex read_mu_;
  std::atomic<bool> here_{false};  // open, and a plain stream

  mutable std::mutex mu_;
  bool connected_ = false;
  bool wake_pending_ = false;
  std::vector<uint8_t> tx_;
  pc::LineSettings settings_{9600, 12, 8, 'N', 1};
  bool settings_dirty_ = false;
  bool dtr_ = false, rts_ = false;
  bool modem_dirty_ = false;
  bool break_on_ = false;
  bool break_dirty_ = false;
  bool wanted_ = false;     // the program has used the port: open the wire
  bool unplugged_ = false;  // an open failed or the wire went away: sends are lost

  // The thread's own.
  int fd_ = -1;
  std::vector<uint8_t> out_;
  std::vector<uint8_t> taken_;  // the port's bytes on their way from tx_ to out_
  std::string last_trouble_;
  bool gone_ = false;
  bool pass_due_ = false;  // the port's pass has come: hand over what is there

  std::thread thread_;
};

}  // namespace host
