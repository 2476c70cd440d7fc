/*
 * Turns wire events into log lines, appended to a string the caller owns. Bytes gather per port
 * into a burst, which ends when the direction changes, the wire falls quiet or another kind of
 * event has to be logged. The writer loop feeds events in time order, then calls idle() to end
 * quiet bursts or finish() to end them all, and sleeps by next_deadline(). Nothing here locks, as
 * that one thread makes these calls.
 */
#include "host/wire_log_format.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <ctime>

#include "pc/uart.h"

namespace host {

std::string local_time_text(int64_t us) {
  time_t secs = time_t(us / 1000000);
  int64_t frac = us % 1000000;
  // Division truncates toward zero, so a time before the epoch leaves a negative remainder: -1
  // gives 0 s and -1 us, turned here into -1 s and 999999 us.
  if (frac < 0) {
    frac += 1000000;
    --secs;
  }
  struct tm tm {};
  localtime_r(&secs, &tm);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%06lld", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, (long long)frac);
  return buf;
}

namespace {

struct BurstWord {
  WireEvent::Kind kind;
  const char *word;
};
constexpr BurstWord kBurstWords[] = {
    {WireEvent::Kind::kTx, "tx"},
    {WireEvent::Kind::kRx, "rx"},
    {WireEvent::Kind::kDrop, "drop"},
};

const char *burst_word(WireEvent::Kind kind) {
  for (const BurstWord &w : kBurstWords) {
    if (w.kind == kind) return w.word;
  }
  return "?";
}

}  // namespace

WireLogFormatter::WireLogFormatter(TimeText time_text) : time_text_(std::move(time_text)) {}

void WireLogFormatter::head(int64_t us, int port, std::string &out) const {
  out += time_text_(us);
  out += port == 0 ? " COM1 " : port == 1 ? " COM2 " : " COM? ";
}

void WireLogFormatter::flush(int port, std::string &out) {
  Port &p = ports_[size_t(port)];
  if (p.pending.empty()) return;
  static const char kHex[] = "0123456789ABCDEF";
  head(p.first_us, port, out);
  out += burst_word(p.dir);
  for (uint8_t b : p.pending) {
    out += ' ';
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  out += "  ";
  for (uint8_t b : p.pending) out += (b >= 0x20 && b <= 0x7E) ? char(b) : '.';
  out += '\n';
  p.pending.clear();
}

void WireLogFormatter::close_burst(int port, std::string &out) {
  flush(port, out);
  // kOpen as a direction means no burst is running; flush() alone leaves the direction set, so a
  // long burst carries on over several lines.
  ports_[size_t(port)].dir = WireEvent::Kind::kOpen;
}

void WireLogFormatter::feed(const WireEvent &e, std::string &out) {
  if (e.port < 0 || e.port >= kPorts) return;
  Port &p = ports_[size_t(e.port)];
  using K = WireEvent::Kind;
  switch (e.kind) {
    case K::kTx:
    case K::kRx:
    case K::kDrop: {
      if (e.bytes.empty()) return;
      // Tested before last_us moves on. With char_us 100, a gap of 200 us continues the burst and
      // 201 us starts a new one.
      if (p.dir != K::kOpen && (p.dir != e.kind || e.us - p.last_us > 2 * p.char_us)) close_burst(e.port, out);
      p.dir = e.kind;
      for (uint8_t b : e.bytes) {
        // Each line bears the time of the event that brought its first byte, so lines cut from one
        // large event share a time.
        if (p.pending.empty()) p.first_us = e.us;
        p.pending.push_back(b);
        if (p.pending.size() == kBytesPerLine) flush(e.port, out);
      }
      p.last_us = e.us;
      return;
    }
    case K::kLine: {
      if (p.have_line && p.line == e.settings) return;
      // The old burst must go out first, so that its bytes stand above the settings line that
      // follows them.
      close_burst(e.port, out);
      p.have_line = true;
      p.line = e.settings;
      // Rounded up to whole microseconds: a count of 1041667 becomes 1042.
      p.char_us = (pc::Uart::char_time(e.settings).count() + 999) / 1000;
      char buf[64];
      std::snprintf(buf, sizeof buf, "line %u %d%c%d\n", unsigned(e.settings.rate), e.settings.data_bits,
                    e.settings.parity, e.settings.stop_bits);
      head(e.us, e.port, out);
      out += buf;
      return;
    }
    case K::kModem: {
      if (p.dtr == e.dtr && p.rts == e.rts) return;
      close_burst(e.port, out);
      p.dtr = e.dtr;
      p.rts = e.rts;
      head(e.us, e.port, out);
      out += e.dtr ? "modem DTR=1" : "modem DTR=0";
      out += e.rts ? " RTS=1\n" : " RTS=0\n";
      return;
    }
    case K::kOpen:
    case K::kLost:
      close_burst(e.port, out);
      head(e.us, e.port, out);
      out += e.kind == K::kOpen ? "open " : "lost ";
      out += e.text;
      out += '\n';
      return;
    case K::kDropped:
      close_burst(e.port, out);
      head(e.us, e.port, out);
      out += "dropped " + std::to_string(e.count) + "\n";
      return;
  }
}

void WireLogFormatter::idle(int64_t now_us, std::string &out) {
  for (int i = 0; i < kPorts; ++i) {
    Port &p = ports_[size_t(i)];
    // Same gap test as in feed(), so a burst is cut alike whether silence or a later byte shows
    // its end.
    if (p.dir != WireEvent::Kind::kOpen && now_us - p.last_us > 2 * p.char_us) close_burst(i, out);
  }
}

void WireLogFormatter::finish(std::string &out) {
  for (int i = 0; i < kPorts; ++i) close_burst(i, out);
}

int64_t WireLogFormatter::next_deadline() const {
  int64_t t = INT64_MAX;
  // The 1 is there because idle() wants a gap strictly above the limit: last_us 1000 and char_us
  // 100 give 1201, while waking at 1200 would close nothing. A burst whose bytes are all flushed
  // needs no wake-up, and INT64_MAX means no port does.
  for (const Port &p : ports_)
    if (p.dir != WireEvent::Kind::kOpen && !p.pending.empty()) t = std::min(t, p.last_us + 2 * p.char_us + 1);
  return t;
}

}  // namespace host
