#include "host/fd_wire.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <poll.h>
#include <unistd.h>

#include "host/fd_io.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

// While the port has no room, poll the device this often for loss only.
constexpr int kFullPollMs = 20;
constexpr size_t kReadChunk = 4096;
// After a read that was mostly protocol, the next one waits this long.
constexpr auto kProtocolRest = std::chrono::milliseconds(10);

}  // namespace

FdWire::FdWire(std::string name, std::unique_ptr<Endpoint> endpoint, Observer observer, int retry_ms)
    : name_(std::move(name)), endpoint_(std::move(endpoint)), observer_(std::move(observer)), retry_ms_(retry_ms) {
  wake_fd_ = make_wake_fd();
  thread_ = std::thread([this] { run(); });
}

FdWire::~FdWire() {
  stop_ = true;
  {
    std::lock_guard<std::mutex> lock(mu_);
    wake_pending_ = false;
  }
  wake();
  thread_.join();
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

void FdWire::wake() { post_wake(wake_fd_); }

// The eventfd is emptied before the flag is cleared: a wake posted in between
// would otherwise be emptied with the old one while the flag said a wake was
// still pending, and the next change would post none (the thread asleep in
// poll with settings waiting).  Whatever was asked before the flag is cleared
// is picked up by the pass that follows; whatever comes after posts anew.
void FdWire::take_wake() {
  host::drain_wake(wake_fd_);
  std::lock_guard<std::mutex> lock(mu_);
  wake_pending_ = false;
}

void FdWire::attach(pc::RxSink *sink) {
  std::lock_guard<std::mutex> lock(sink_mu_);
  sink_ = sink;
}

void FdWire::apply(const pc::LineSettings &s) {
  bool w;
  {
    std::lock_guard<std::mutex> lock(mu_);
    settings_ = s;
    settings_dirty_ = true;
    wanted_ = true;
    w = !wake_pending_;
    wake_pending_ = true;
  }
  if (w) wake();
}

void FdWire::set_modem(bool dtr, bool rts) {
  bool w;
  {
    std::lock_guard<std::mutex> lock(mu_);
    dtr_ = dtr;
    rts_ = rts;
    modem_dirty_ = true;
    if (dtr || rts) wanted_ = true;
    w = !wake_pending_;
    wake_pending_ = true;
  }
  if (w) wake();
}

void FdWire::send(uint8_t byte) {
  bool w;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!takes_byte()) return;
    tx_.push_back(byte);  // before the first open: it waits for the wire
    if (!connected_) {
      bool first = !wanted_;
      wanted_ = true;  // the first use opens the wire
      if (!first) return;
    }
    w = !wake_pending_;
    wake_pending_ = true;
  }
  if (w) wake();
}

bool FdWire::takes_byte() const {
  if (!connected_ && unplugged_) return false;  // the byte is lost on the way
  return tx_.size() < kMaxTx;
}

bool FdWire::carries() const {
  std::lock_guard<std::mutex> lock(mu_);
  return takes_byte();
}

bool FdWire::set_break(bool on) {
  if (!modem_carried_) return false;
  bool w;
  {
    std::lock_guard<std::mutex> lock(mu_);
    break_on_ = on;
    break_dirty_ = true;
    w = !wake_pending_;
    wake_pending_ = true;
  }
  if (w) wake();
  return true;
}

void FdWire::lose(const std::string &reason) {
  modem_carried_ = false;
  {
    std::lock_guard<std::mutex> read_hold(read_mu_);
    here_ = false;
    endpoint_->release(fd_);
    ::close(fd_);
    fd_ = -1;
  }
  out_.clear();
  {
    std::lock_guard<std::mutex> lock(mu_);
    connected_ = false;
    unplugged_ = true;
    tx_.clear();
  }
  gone_ = !endpoint_->may_return();
  observer_(gone_ ? Status::kGone : Status::kLost, reason);
}

void FdWire::apply_pending() {
  pc::LineSettings s;
  bool do_settings, do_modem, dtr, rts, do_break, break_on;
  {
    std::lock_guard<std::mutex> lock(mu_);
    s = settings_;
    do_settings = settings_dirty_;
    do_modem = modem_dirty_;
    dtr = dtr_;
    rts = rts_;
    do_break = break_dirty_;
    break_on = break_on_;
    settings_dirty_ = modem_dirty_ = break_dirty_ = false;
    if (out_.empty()) taken_.swap(tx_);
  }
  Fault trouble;
  if (do_settings) trouble = endpoint_->configure(fd_, s);
  if (do_modem && !trouble) trouble = endpoint_->modem(fd_, dtr, rts);
  if (do_break && !trouble) trouble = endpoint_->line_break(fd_, break_on);
  endpoint_->outgoing(&taken_, &out_);
  tell_trouble(trouble.text());
}

size_t FdWire::take_in(uint8_t *buf, size_t n) {
  // The endpoint takes its protocol out of the stream; the rest is the
  // port's.
  Endpoint::News news;
  size_t data = endpoint_->incoming(buf, n, &out_, &news);
  {
    std::lock_guard<std::mutex> lock(sink_mu_);
    if (sink_) sink_->receive(buf, data);  // also nothing: a hand-over at a pass is that pass
    if (sink_ && news.modem_inputs >= 0) sink_->modem_inputs(uint8_t(news.modem_inputs));
  }
  modem_carried_ = endpoint_->carries_modem_inputs();
  tell_trouble(news.trouble);
  if (news.shortfall)
    observer_(news.shortfall->empty() ? Status::kRecovered : Status::kDegraded,
              news.shortfall->empty() ? name_ : *news.shortfall);
  return data;
}

void FdWire::hand_over_modem(int lines) {
  if (lines < 0) return;
  std::lock_guard<std::mutex> lock(sink_mu_);
  if (sink_) sink_->modem_inputs(uint8_t(lines));
}

void FdWire::tell_trouble(const std::string &trouble) {
  // Told once per kind of trouble, not at every reapplication.
  if (!trouble.empty() && trouble != last_trouble_) observer_(Status::kTrouble, trouble);
  if (!trouble.empty()) last_trouble_ = trouble;
}

// The thread's states: not used yet (or gone for good), closed (opening it
// again about once a retry interval), open (reading and writing).
void FdWire::run() {
  Reopening reopening;
  while (!stop_) {
    bool wanted;
    {
      std::lock_guard<std::mutex> lock(mu_);
      wanted = wanted_;
    }
    if (fd_ < 0 && (gone_ || !wanted))
      wait_to_be_asked();
    else if (fd_ < 0)
      try_open(reopening);
    else
      serve(reopening);
  }
  std::lock_guard<std::mutex> read_hold(read_mu_);
  here_ = false;
  if (fd_ >= 0) {
    flush_before_close();
    linger_before_close();
    modem_carried_ = false;
    endpoint_->release(fd_);
    ::close(fd_);
  }
  fd_ = -1;
}

void FdWire::wait_to_be_asked() {
  pollfd p{wake_fd_, POLLIN, 0};
  ::poll(&p, 1, -1);
  take_wake();
}

void FdWire::try_open(Reopening &r) {
  if (Clock::now() >= r.next_try) {
    const Result<int> opened = endpoint_->open(wake_fd_, stop_);
    const int fd = opened.ok() ? opened.value() : -1;
    const std::string &reason = opened.fault().text();
    {
      // open() may have drained the eventfd; what was asked meanwhile is
      // looked at in the next state in any case.
      std::lock_guard<std::mutex> lock(mu_);
      wake_pending_ = false;
    }
    if (stop_) {
      if (fd >= 0) ::close(fd);
      return;
    }
    if (fd >= 0) {
      {
        std::lock_guard<std::mutex> read_hold(read_mu_);
        fd_ = fd;
        here_ = endpoint_->plain_stream();
      }
      {
        std::lock_guard<std::mutex> lock(mu_);
        connected_ = true;
        unplugged_ = false;
        settings_dirty_ = modem_dirty_ = true;  // the UART's state, again
      }
      r.last_unavailable.clear();
      r.quiet_next = false;
      modem_carried_ = endpoint_->carries_modem_inputs();
      observer_(Status::kOpen, name_);
      return;
    }
    {
      // What waited for this attempt is lost, as on an unplugged cable.
      std::lock_guard<std::mutex> lock(mu_);
      unplugged_ = true;
      tx_.clear();
    }
    if (endpoint_->refused()) {
      gone_ = true;  // waits to be stopped, never opened
      observer_(Status::kRefused, reason);
      return;
    }
    if (reason != r.last_unavailable && !r.quiet_next) observer_(Status::kUnavailable, reason);
    r.last_unavailable = reason;
    r.quiet_next = false;
    r.next_try = Clock::now() + std::chrono::milliseconds(retry_ms_);
  }
  int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(r.next_try - Clock::now()).count()) + 1;
  pollfd p{wake_fd_, POLLIN, 0};
  ::poll(&p, 1, ms < 0 ? 0 : ms);
  if (p.revents & POLLIN) take_wake();
}

pc::RxTake FdWire::sink_take() {
  std::lock_guard<std::mutex> lock(sink_mu_);
  if (!sink_) return pc::RxTake{kReadChunk, {}};
  return sink_->next_take();
}

// Until `at`, or a send or a setting wakes the thread.
void FdWire::sleep_until(Clock::time_point at) {
  auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(at - Clock::now());
  if (wait <= std::chrono::nanoseconds::zero()) return;
  timespec ts{static_cast<time_t>(wait.count() / 1000000000), static_cast<long>(wait.count() % 1000000000)};
  pollfd w{wake_fd_, POLLIN, 0};
  if (::ppoll(&w, 1, &ts, nullptr) > 0 && (w.revents & POLLIN)) take_wake();
}

// One round on the open wire: what the port asked for goes out, and what
// arrived is read when the port takes it (next_take).
void FdWire::serve(Reopening &r) {
  apply_pending();
  hand_over_modem(endpoint_->modem_news());
  pc::RxTake take = sink_take();
  // A far end that makes the endpoint answer more than it reads back (a
  // flood of Telnet negotiation) is not read until it takes the answers.
  if (out_.size() >= kMaxOut) take.room = 0;
  const int deadline = endpoint_->deadline_ms();
  const auto now = Clock::now();
  if (take.room && out_.empty() && deadline != 0 && take.at > now) {
    // The port takes the bytes in passes: what arrives until then gathers
    // in the device and is read in one go (the endpoint's time-out, if it
    // comes first, is seen to in the round after).
    auto until = take.at;
    if (deadline > 0) until = std::min(until, now + std::chrono::milliseconds(deadline));
    sleep_until(until);
    pass_due_ = Clock::now() >= take.at;
    return;
  }
  // At a pass the port was told of, what is there is handed over at once,
  // also nothing: the hand-over is the pass.
  const bool pass_due = pass_due_;
  pass_due_ = false;
  const bool resting = now < rest_until_;
  const bool reading = take.room && !resting;
  pollfd p[2] = {{fd_, short((reading ? POLLIN : 0) | (out_.empty() ? 0 : POLLOUT)), 0}, {wake_fd_, POLLIN, 0}};
  int timeout = reading ? -1 : kFullPollMs;
  if (resting) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(rest_until_ - now).count();
    timeout = std::min(timeout, int(left));
  }
  if (deadline >= 0 && (timeout < 0 || deadline < timeout)) timeout = deadline;
  if (pass_due) timeout = 0;
  int n = ::poll(p, 2, timeout);
  if (n < 0) return;
  if (p[1].revents & POLLIN) take_wake();
  short ev = p[0].revents;
  std::string lost;
  std::unique_lock<std::mutex> read_hold(read_mu_);
  if (ev & POLLIN) {
    uint8_t buf[kReadChunk];
    ssize_t got = ::read(fd_, buf, std::min(take.room, sizeof buf));
    if (got > 0) {
      const size_t data = take_in(buf, size_t(got));
      if (data * 2 < size_t(got)) rest_until_ = Clock::now() + kProtocolRest;
    } else if (got == 0) {
      lost = (ev & POLLHUP) ? "hang-up" : "end of file";
    } else if (errno != EAGAIN && errno != EINTR) {
      lost = (ev & POLLHUP) ? "hang-up" : std::strerror(errno);
    }
  } else if (ev & (POLLHUP | POLLERR | POLLNVAL)) {
    lost = (ev & POLLHUP) ? "hang-up" : (ev & POLLERR) ? "error" : "descriptor closed";
  } else if (deadline >= 0 || pass_due) {
    uint8_t none[1];
    take_in(none, 0);  // the endpoint's time-out may have come; the pass has
  }
  read_hold.unlock();
  if (lost.empty() && (ev & POLLOUT) && !out_.empty()) {
    ssize_t w = write_out();
    if (w > 0)
      out_.erase(out_.begin(), out_.begin() + w);
    else if (w < 0 && errno != EAGAIN && errno != EINTR)
      lost = std::strerror(errno);
  }
  if (!lost.empty()) {
    lose(lost);
    r.next_try = Clock::now() + std::chrono::milliseconds(retry_ms_);
    r.quiet_next = true;
  }
}

bool FdWire::take_here() {
  std::unique_lock<std::mutex> reading(read_mu_, std::try_to_lock);
  if (!reading.owns_lock() || !here_ || fd_ < 0) return false;
  const size_t room = sink_take().room;
  if (room == 0) return false;
  uint8_t buf[kReadChunk];
  const ssize_t got = ::read(fd_, buf, std::min(room, sizeof buf));
  if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
    reading.unlock();
    wake();  // the thread reads the end of file or the error itself
    return false;
  }
  std::lock_guard<std::mutex> lock(sink_mu_);
  if (sink_) sink_->receive(buf, got > 0 ? size_t(got) : 0);
  return true;
}

ssize_t FdWire::write_out() {
  const ssize_t w = ::write(fd_, out_.data(), out_.size());
  if (w > 0) last_write_ = Clock::now();
  return w;
}

void FdWire::flush_before_close() {
  // The program's last words (keydemo's close command) were handed over
  // just before it ended: write them out, for a short while at most.
  {
    std::lock_guard<std::mutex> lock(mu_);
    taken_.swap(tx_);
    tx_.clear();
  }
  endpoint_->outgoing(&taken_, &out_);
  auto end = Clock::now() + std::chrono::milliseconds(kFlushMs);
  while (!out_.empty()) {
    int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
    if (ms <= 0) return;
    pollfd p{fd_, POLLOUT, 0};
    if (::poll(&p, 1, ms) <= 0 || (p.revents & (POLLHUP | POLLERR | POLLNVAL))) return;
    ssize_t w = write_out();
    if (w > 0)
      out_.erase(out_.begin(), out_.begin() + w);
    else if (w < 0 && errno != EAGAIN && errno != EINTR)
      return;
  }
}

void FdWire::linger_before_close() {
  if (!endpoint_->lingers() || last_write_ == Clock::time_point{}) return;
  // Until kLingerMs after the last write, or until the far end closes;
  // what it sends meanwhile is read and let go.
  const auto end = last_write_ + std::chrono::milliseconds(kLingerMs);
  uint8_t buf[256];
  for (;;) {
    const int ms = int(std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count());
    if (ms <= 0) return;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, ms) < 0 && errno != EINTR) return;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return;
    if ((p.revents & POLLIN) && ::read(fd_, buf, sizeof buf) == 0) return;
  }
}

}  // namespace host
