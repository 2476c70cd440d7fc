#include "pc/uart.h"

#include <algorithm>

#include "pc/frame_pacer.h"

namespace pc {

namespace {

constexpr uint16_t kRbrThr = 0, kIer = 1, kIir = 2, kLcr = 3, kMcr = 4, kLsr = 5, kMsr = 6, kScr = 7;

constexpr uint8_t kLcrDlab = 0x80;
constexpr uint8_t kMcrDtr = 0x01, kMcrRts = 0x02, kMcrOut1 = 0x04, kMcrOut2 = 0x08, kMcrLoop = 0x10;
constexpr uint8_t kLsrDr = 0x01, kLsrThre = 0x20, kLsrTemt = 0x40;
constexpr uint8_t kIerRx = 0x01, kIerThre = 0x02, kIerLsr = 0x04, kIerMsr = 0x08;
constexpr uint8_t kMsrCts = 0x10, kMsrDsr = 0x20, kMsrRi = 0x40, kMsrDcd = 0x80;

// What a cable to a powered device shows when the UART is not looped back:
// clear to send, data set ready, carrier.
constexpr uint8_t kMsrConnected = kMsrCts | kMsrDsr | kMsrDcd;

// A pass this late has fallen behind (a loaded machine, a line that came
// back late): delivery goes on from now.  Bytes the program keeps up with
// (each read before the next is due, as a handler does) then catch up with
// the line's own pace, a fifth of a character time a byte sooner than it
// (kCatchUpFifths), so the delay does not stay for as long as the flow lasts, and
// no frame gets much more than a frame's worth of the line (a screen that
// scrolls shows each of them).  A program that has not read the previous
// byte gets the next a character time from now rather than a burst of
// overruns.
constexpr int kMaxLagChars = 4;
constexpr int kCatchUpFifths = 4;

// How long a due byte waits for the handler of the previous one.
constexpr std::chrono::milliseconds kHandlerGrace{200};

// A byte that comes right behind a delivery waits until this long after it,
// so a flow is delivered in passes (each byte with its own interrupt)
// rather than one thread wake-up a byte.  A byte after a quiet spell is not
// held.  One pass a frame: the screen shows a flow no more often than the
// frame pacer lets it (frame_pacer.h), so bytes delivered more often would
// only wake the program to wait for the same frame; delivered once a frame
// interval (a little more: the frame goes out a moment after the pass that
// brought it), each pass wakes the program once, and its frame is due then.
constexpr auto kBatchWindow = FramePacer::kInterval + std::chrono::milliseconds(1);

// A line that gathers for a pass hands its bytes over a moment after the
// pass falls due (its thread has to wake first): bytes handed over up to
// this late still join the pass.
constexpr std::chrono::milliseconds kPassJoin{4};
// A pass takes the bytes handed over for it that are due this many
// character times later, or this long, whichever is more (see
// RxPasses::deliver_at): a line's thread wakes a little late or early, and
// a peer that writes at exactly the line's pace hands over its last byte
// just about when it is due.  It bounds how far ahead of the line a pass
// may run; over a flow the line's pace still holds.
constexpr int kPassEarlyChars = 2;
constexpr std::chrono::milliseconds kPassEarly{2};
// How late a line that gathers may come back before the pacer delivers what
// it left.
constexpr std::chrono::milliseconds kLineGrace{100};
// While the main flow takes the passes, the line's thread comes back this
// long after the pass the main flow said it would take: it wakes a few
// times a second in a flow instead of at every pass, and takes over within
// this long if the main flow stops coming (busy elsewhere).
constexpr std::chrono::milliseconds kMainTakes{50};

// Parity from LCR bits 3-5: enable, even select, stick.
constexpr char kParityOfBits[8] = {'N', 'O', 'N', 'E', 'N', 'M', 'N', 'S'};

}  // namespace

LineSettings Uart::decode(uint16_t divisor, uint8_t lcr) {
  LineSettings s{};
  s.divisor = divisor;
  uint32_t d = divisor ? divisor : 65536u;
  s.rate = (115200u + d / 2) / d;
  if (s.rate == 0) s.rate = 1;
  s.data_bits = 5 + (lcr & 0x03);
  s.parity = kParityOfBits[(lcr >> 3) & 0x07];
  s.stop_bits = (lcr & 0x04) ? 2 : 1;
  return s;
}

std::chrono::nanoseconds Uart::char_time(const LineSettings &s) {
  // In half bits, so 1.5 stop bits stay exact.
  int half_bits = 2 * (1 + s.data_bits + (s.parity == 'N' ? 0 : 1));
  if (s.stop_bits == 1)
    half_bits += 2;
  else
    half_bits += (s.data_bits == 5) ? 3 : 4;
  uint64_t d = s.divisor ? s.divisor : 65536u;
  // One bit lasts divisor / 115200 s.
  return std::chrono::nanoseconds(static_cast<int64_t>(half_bits * d * 1000000000ull / (2 * 115200ull)));
}

Uart::Uart(Machine &m, uint16_t base, int irq, SerialLine *line, bool paced)
    : m_(m),
      base_(base),
      irq_(irq),
      line_(line),
      paced_(paced),
      line_inputs_(kMsrConnected),
      rxq_(kRxQueueSize),
      passes_(kBatchWindow, kPassJoin) {
  char_time_ = char_time(decode(uint16_t(dll_ | (dlm_ << 8)), lcr_));
  msr_last_inputs_ = msr_inputs_locked();
  if (line_) {
    line_->set_modem(false, false);
    line_->attach(this);
  }
  m_.map(base_, uint16_t(base_ + 7), this);
  if (paced_) {
    pacer_ = std::thread([this] { pacer_loop(); });
    if (line_) m_.add_pass_taker(this);
  }
}

Uart::~Uart() {
  if (paced_ && line_) m_.remove_pass_taker(this);
  m_.unmap(this);
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
    if (irq_out_) m_.clear_irq(irq_);
    irq_out_ = false;
  }
  pacer_cv_.notify_all();
  room_cv_.notify_all();
  thre_cv_.notify_all();
  if (pacer_.joinable()) pacer_.join();
  if (line_) line_->attach(nullptr);
}

LineSettings Uart::settings() const {
  std::lock_guard<std::mutex> lock(mu_);
  return decode(uint16_t(dll_ | (dlm_ << 8)), lcr_);
}

// ---- interrupt output --------------------------------------------------------

uint8_t Uart::iir_locked() const {
  if ((ier_ & kIerLsr) && lsr_errors_) return 0x06;
  if ((ier_ & kIerRx) && dr_) return 0x04;
  if ((ier_ & kIerThre) && thre_int_pending_) return 0x02;
  if ((ier_ & kIerMsr) && msr_delta_) return 0x00;
  return 0x01;
}

void Uart::update_irq_locked() {
  bool out = !stop_ && (mcr_ & kMcrOut2) && iir_locked() != 0x01;
  if (out == irq_out_) return;
  irq_out_ = out;
  if (out && pacing_now_) {
    m_.latch_irq(irq_);
    latched_ = true;  // the pacer delivers it itself, see pacer_loop
  } else if (out) {
    m_.raise_irq(irq_);
  } else {
    m_.clear_irq(irq_);
  }
}

// ---- transmitter ---------------------------------------------------------------

void Uart::advance_tx_locked(Clock::time_point now) {
  if (thre_ || now < tx_free_at_) return;
  thre_ = true;
  thre_int_pending_ = true;
  thre_cv_.notify_all();
}

// ---- receiver ------------------------------------------------------------------

void Uart::take_into_rbr_locked() {
  uint8_t byte = rxq_[rx_head_];
  rx_head_ = (rx_head_ + 1) % rxq_.size();
  --rx_count_;
  if (dr_) lsr_errors_ |= 0x02;  // overrun: the unread byte is replaced
  rbr_ = byte;
  dr_ = true;
  room_cv_.notify_all();
}

void Uart::queue_rx_locked(const uint8_t *data, size_t n, Clock::time_point now) {
  bool was_empty = rx_count_ == 0;
  size_t size = rxq_.size();
  for (size_t i = 0; i < n; ++i) rxq_[(rx_head_ + rx_count_ + i) % size] = data[i];
  rx_count_ += n;
  if (!paced_) {
    if (!dr_) take_into_rbr_locked();
    update_irq_locked();
    return;
  }
  const auto previous = rx_received_;
  rx_received_ = now;
  if (was_empty) {
    // The first byte of a burst is on the wire for one character time too.
    // But bytes of a flow that the line gathered for this pass (next_take)
    // came in while it gathered: at line pace, the last of them just now,
    // and none started before the character on the wire at the previous
    // hand-over.
    auto start = now;
    if (passes_.flowing(now)) start = std::max(now - static_cast<int64_t>(n) * char_time_, previous - char_time_);
    schedule_rx_locked(std::max(rx_line_last_, start) + char_time_);
  }
}

// The next byte is on the line by `line_due`; it is delivered then, or a
// little sooner while delivery catches up with the line (kCatchUpFifths).
void Uart::schedule_rx_locked(Clock::time_point line_due) {
  rx_line_due_ = line_due;
  rx_due_ = std::max(line_due, rx_last_ + char_time_ * kCatchUpFifths / 5);
}

Uart::Clock::time_point Uart::deliver_at_locked(Clock::time_point now) const {
  return passes_.deliver_at(rx_due_, now, early_locked());
}

// When the pacer must deliver the next byte itself: at its time, unless a
// line that gathers has been told to come back by then (its hand-over
// delivers it); then only if the line is that late by kLineGrace (it
// stopped gathering, or went away).
Uart::Clock::time_point Uart::pacer_wake_locked(Clock::time_point now) const {
  const auto at = deliver_at_locked(now);
  if (line_due_ != Clock::time_point{} && at >= line_due_) return std::max(at, line_due_ + kLineGrace);
  return at;
}

std::chrono::nanoseconds Uart::early_locked() const {
  return std::max<std::chrono::nanoseconds>(kPassEarlyChars * char_time_, kPassEarly);
}

void Uart::receive(const uint8_t *data, size_t n) {
  std::unique_lock<std::mutex> lock(mu_);
  const bool any = n > 0;
  if (any) main_idle_ = false;
  while (n > 0 && !stop_) {
    if (mcr_ & kMcrLoop) return;  // the receiver hears only the loopback
    size_t free = rxq_.size() - rx_count_;
    if (free == 0) {
      // The line hands nothing over while it waits here: the pacer
      // delivers meanwhile, passes included.
      line_due_ = Clock::time_point{};
      if (paced_ && pacer_wake_locked(Clock::now()) < pacer_sleeps_until_) pacer_cv_.notify_all();
      room_cv_.wait(lock, [this] { return stop_ || rx_count_ < rxq_.size(); });
      continue;
    }
    size_t k = std::min(free, n);
    queue_rx_locked(data, k, Clock::now());
    data += k;
    n -= k;
  }
  if (!paced_ || stop_) return;
  // A hand-over (with bytes or, at a pass the line was told of, without)
  // is a pass: the line's thread delivers what is due itself, so a pass
  // wakes no other thread of the UART.
  const bool delivered = deliver_due_locked(lock, Deliverer::kLine);
  const auto now = Clock::now();
  if (any || delivered) passes_.taken(now);
  // A line that gathers comes back at the next pass it is told of: the
  // pacer leaves the bytes due by then to it.
  line_due_ = line_gathers_ ? passes_.next_take(now) : Clock::time_point{};
  if (rx_count_ > 0 && pacer_wake_locked(now) < pacer_sleeps_until_) pacer_cv_.notify_all();
  // The program is woken with the UART free: it may read a register at once.
  lock.unlock();
  if (delivered) m_.notify_events();
}

RxTake Uart::next_take() const {
  std::lock_guard<std::mutex> lock(mu_);
  const size_t free = rxq_.size() - rx_count_;
  if (!paced_ || stop_) return RxTake{free, {}};
  const auto now = Clock::now();
  const RxTake t = passes_.next_take(now, free);
  line_gathers_ = true;
  line_due_ = t.at;
  if (main_promise_ > now) return RxTake{t.room, std::max(t.at, main_promise_)};
  return t;
}

std::optional<Uart::Time> Uart::main_pass(Time before) {
  std::lock_guard<std::mutex> lock(mu_);
  if (stop_ || !line_gathers_ || main_idle_ || !line_->takes_here()) return std::nullopt;
  const auto now = Clock::now();
  if (!passes_.flowing(now)) return std::nullopt;
  auto at = passes_.next_take(now);
  if (at == Clock::time_point{}) at = now;  // under way
  if (at >= before) return std::nullopt;
  main_promise_ = std::max(main_promise_, at + kMainTakes);
  return at;
}

void Uart::take_main_pass() {
  // A take that leaves the pass under way (nothing handed over, nothing
  // delivered) would be asked for again at once: the line takes over.
  const bool took = line_->take_here();
  bool hand_back = !took;
  {
    std::lock_guard<std::mutex> lock(mu_);
    const auto now = Clock::now();
    if (passes_.flowing(now) && passes_.next_take(now) == Clock::time_point{}) hand_back = true;
    if (!passes_.flowing(now) && rx_count_ == 0) hand_back = true;
    if (hand_back) {
      main_idle_ = true;
      main_promise_ = {};
    }
  }
  if (hand_back) line_->rouse();
}

size_t Uart::room() const {
  std::lock_guard<std::mutex> lock(mu_);
  return rxq_.size() - rx_count_;
}

// Moves the bytes due now into RBR one at a time, each with its interrupt
// handled before the next enters (the interrupt this thread raised is
// delivered on this thread when the gate is free, else the machine's
// interrupt thread takes it; the handler reads the registers, so the lock
// is given up meanwhile and the state read afresh after it).  A byte that
// is due while the previous one still waits for its handler is held back a
// little: the handler runs on a host thread, which a loaded machine can
// keep from running for longer than a character time.  A program that does
// not take its bytes (no interrupt asked for, or a handler that never
// comes) is overrun.  Returns whether it delivered an interrupt; whoever
// waits for the handlers (the main flow) is then woken once for the pass.
// The pacer leaves a pass the line was told to hand over at to the line,
// even when it wakes at that moment itself (it was asleep until then before
// the line was told): a pass split between the two would show as two
// frames, the second a whole frame interval later, and the flow would stay
// that far behind until the frames came round to the passes again.
bool Uart::deliver_due_locked(std::unique_lock<std::mutex> &lock, Deliverer who) {
  bool delivered = false;
  while (!stop_) {
    const auto now = Clock::now();
    advance_tx_locked(now);
    const bool handler_coming = dr_ && irq_out_ && now < rx_due_ + kHandlerGrace;
    const auto at = who == Deliverer::kPacer ? pacer_wake_locked(now) : deliver_at_locked(now);
    if (rx_count_ > 0 && now >= at && !handler_coming) {
      const bool unread = dr_;
      take_into_rbr_locked();
      auto scheduled = rx_due_;
      if (now - scheduled > kBatchWindow + kMaxLagChars * char_time_) scheduled = now;
      rx_last_ = scheduled;
      rx_line_last_ = unread ? scheduled : std::min(rx_line_due_, scheduled);
      passes_.delivered(now);
      if (rx_count_ > 0) schedule_rx_locked(rx_line_last_ + char_time_);
    }
    pacing_now_ = true;
    update_irq_locked();
    pacing_now_ = false;
    if (!latched_) break;
    latched_ = false;
    lock.unlock();
    m_.deliver_pending(false);
    lock.lock();
    delivered = true;
  }
  return delivered;
}

void Uart::pacer_loop() {
  std::unique_lock<std::mutex> lock(mu_);
  while (!stop_) {
    pacer_sleeps_until_ = Clock::time_point::min();  // awake: no need to notify
    if (deliver_due_locked(lock, Deliverer::kPacer)) {
      lock.unlock();
      m_.notify_events();
      lock.lock();
      continue;  // the state afresh
    }
    if (stop_) break;

    const auto now = Clock::now();
    std::optional<Clock::time_point> wake;
    pacer_awaits_read_ = rx_count_ > 0 && dr_ && irq_out_ && now >= rx_due_;
    if (rx_count_ > 0) wake = pacer_awaits_read_ ? rx_due_ + kHandlerGrace : pacer_wake_locked(now);
    if (!thre_ && (ier_ & kIerThre)) wake = wake ? std::min(*wake, tx_free_at_) : tx_free_at_;
    pacer_sleeps_until_ = wake ? *wake : Clock::time_point::max();
    if (wake)
      pacer_cv_.wait_until(lock, *wake);
    else
      pacer_cv_.wait(lock);
  }
}

// ---- line settings and modem lines --------------------------------------------

void Uart::apply_if_changed_locked() {
  LineSettings s = decode(uint16_t(dll_ | (dlm_ << 8)), lcr_);
  char_time_ = char_time(s);
  if (applied_ && *applied_ == s) return;
  applied_ = s;
  if (line_) line_->apply(s);
}

uint8_t Uart::msr_inputs_locked() const {
  if (!(mcr_ & kMcrLoop)) return line_inputs_;
  uint8_t in = 0;
  if (mcr_ & kMcrRts) in |= kMsrCts;
  if (mcr_ & kMcrDtr) in |= kMsrDsr;
  if (mcr_ & kMcrOut1) in |= kMsrRi;
  if (mcr_ & kMcrOut2) in |= kMsrDcd;
  return in;
}

void Uart::modem_inputs(uint8_t lines) {
  std::lock_guard<std::mutex> lock(mu_);
  line_inputs_ = lines & (kMsrCts | kMsrDsr | kMsrRi | kMsrDcd);
  modem_changed_locked();
  update_irq_locked();
}

void Uart::modem_changed_locked() {
  uint8_t in = msr_inputs_locked();
  uint8_t changed = in ^ msr_last_inputs_;
  if (changed & kMsrCts) msr_delta_ |= 0x01;
  if (changed & kMsrDsr) msr_delta_ |= 0x02;
  if ((changed & kMsrRi) && !(in & kMsrRi)) msr_delta_ |= 0x04;  // trailing edge of RI
  if (changed & kMsrDcd) msr_delta_ |= 0x08;
  msr_last_inputs_ = in;

  // In loopback the modem outputs are held inactive.
  bool loop = mcr_ & kMcrLoop;
  bool dtr = !loop && (mcr_ & kMcrDtr);
  bool rts = !loop && (mcr_ & kMcrRts);
  if (dtr != dtr_sent_ || rts != rts_sent_) {
    dtr_sent_ = dtr;
    rts_sent_ = rts;
    if (line_) line_->set_modem(dtr, rts);
  }
}

// ---- register access -------------------------------------------------------------

uint8_t Uart::read(uint16_t offset) {
  std::unique_lock<std::mutex> lock(mu_);
  return read_locked(lock, offset & 7);
}

uint8_t Uart::read_locked(std::unique_lock<std::mutex> &lock, uint16_t offset) {
  switch (offset) {
    case kRbrThr: {
      if (lcr_ & kLcrDlab) return dll_;
      uint8_t v = rbr_;
      if (dr_) {
        dr_ = false;
        update_irq_locked();  // the output falls, so the next byte is a new edge
        if (pacer_awaits_read_) pacer_cv_.notify_all();
        if (!paced_ && rx_count_ > 0) {
          take_into_rbr_locked();
          update_irq_locked();
        }
      }
      return v;
    }
    case kIer: return (lcr_ & kLcrDlab) ? dlm_ : ier_;
    case kIir: {
      advance_tx_locked(Clock::now());
      uint8_t v = iir_locked();
      if (v == 0x02) thre_int_pending_ = false;  // reading the THRE cause clears it
      update_irq_locked();
      return v;
    }
    case kLcr: return lcr_;
    case kMcr: return mcr_;
    case kLsr: {
      if (paced_ && !thre_) {
        // At most one character time: a program that wrote THR without
        // waiting may have queued many; the poll comes back each character.
        auto until = std::min(tx_free_at_, Clock::now() + char_time_);
        thre_cv_.wait_until(lock, until, [this, until] { return stop_ || thre_ || Clock::now() >= until; });
      }
      advance_tx_locked(Clock::now());
      uint8_t v = uint8_t((dr_ ? kLsrDr : 0) | lsr_errors_ | (thre_ ? (kLsrThre | kLsrTemt) : 0));
      lsr_errors_ = 0;
      update_irq_locked();
      return v;
    }
    case kMsr: {
      uint8_t v = uint8_t(msr_inputs_locked() | msr_delta_);
      msr_delta_ = 0;
      update_irq_locked();
      return v;
    }
    case kScr: return scr_;
  }
  return 0xFF;
}

void Uart::write(uint16_t offset, uint8_t value) {
  std::lock_guard<std::mutex> lock(mu_);
  write_locked(offset & 7, value);
}

void Uart::write_locked(uint16_t offset, uint8_t value) {
  switch (offset) {
    case kRbrThr: {
      if (lcr_ & kLcrDlab) {
        dll_ = value;
        return;
      }
      auto now = Clock::now();
      advance_tx_locked(now);
      thre_int_pending_ = false;
      if (paced_) {
        tx_free_at_ = std::max(now, tx_free_at_) + char_time_;
        thre_ = false;
      } else {
        thre_int_pending_ = true;  // the byte left at once; THR is empty again
      }
      if (mcr_ & kMcrLoop) {
        queue_rx_locked(&value, rx_count_ < rxq_.size() ? 1 : 0, now);
        if (paced_ && pacer_wake_locked(now) < pacer_sleeps_until_) pacer_cv_.notify_all();
      } else if (line_) {
        line_->send(value);
      }
      update_irq_locked();
      if (paced_ && (ier_ & kIerThre)) pacer_cv_.notify_all();
      return;
    }
    case kIer:
      if (lcr_ & kLcrDlab) {
        dlm_ = value;
        return;
      }
      advance_tx_locked(Clock::now());
      if ((value & kIerThre) && !(ier_ & kIerThre) && thre_) thre_int_pending_ = true;
      ier_ = value & 0x0F;
      update_irq_locked();
      if (paced_) pacer_cv_.notify_all();
      return;
    case kIir: return;  // FIFO control on later parts; the 8250 has none
    case kLcr:
      lcr_ = value;
      if (!(value & kLcrDlab)) apply_if_changed_locked();
      return;
    case kMcr:
      mcr_ = value & 0x1F;
      modem_changed_locked();
      update_irq_locked();
      return;
    case kLsr:
    case kMsr: return;  // factory test registers: writes do nothing useful
    case kScr: scr_ = value; return;
  }
}

}  // namespace pc
