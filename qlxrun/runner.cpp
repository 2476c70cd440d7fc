// The runner's steps: a table from step kind to its work, and one pump.
#include "qlxrun/runner.h"

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstring>

#include "qlxrun/byte_text.h"
#include "qlxrun/matcher.h"

namespace qlxrun {

namespace {

// Carries out the cases step by step on a link. A step acts at once, waits in pump, or does both;
// pump takes the events, has common log them and update the shared state, then offers each to the
// step's handler. Received bytes that a step leaves over collect in waiting_, where the next
// expect looks first. common also records signals and trouble, which run turns into the step's
// failure: a signal ends the whole run, trouble only the case.
constexpr size_t kMaxWaiting = 1 << 20;  // bytes kept for the next expect

struct InputBit {
  ModemInput input;
  uint8_t bit;  // in the 8250's modem status register
  const char *name;
};
constexpr InputBit kInputBits[] = {{ModemInput::cts, 0x10, "CTS"},
                                   {ModemInput::dsr, 0x20, "DSR"},
                                   {ModemInput::ri, 0x40, "RI"},
                                   {ModemInput::dcd, 0x80, "DCD"}};

const InputBit &input_bit(ModemInput input) {
  for (const InputBit &b : kInputBits)
    if (b.input == input) return b;
  // An input outside the table falls back to CTS.
  return kInputBits[0];
}

std::string signal_name(int sig) {
  if (sig == SIGINT) return "SIGINT";
  if (sig == SIGTERM) return "SIGTERM";
  return "signal " + std::to_string(sig);
}

double seconds_between(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

}  // namespace

bool RunResult::any_failed() const {
  for (const CaseReport &c : cases)
    if (c.failed) return true;
  return false;
}

Runner::Runner(Link &link, Transcript &transcript, std::string script_name, const pc::LineSettings &initial)
    : link_(link), transcript_(transcript), script_name_(std::move(script_name)), settings_(initial) {}

std::string Runner::where(const Step &step) const { return script_name_ + ":" + std::to_string(step.line); }

std::string Runner::no_line(const Step &step, const char *line) const {
  // A wire that is down is reported first, so `line` matters only while it is open; line_break
  // relies on this when it passes an empty name.
  if (!open_) return where(step) + ": " + step.text + ": the wire " + link_.name() + " is down";
  return where(step) + ": " + step.text + ": the wire " + link_.name() + " has no " + line + " line";
}

// The event carries the runner's present settings, DTR and RTS, so callers update those members
// before logging.
void Runner::log_wire(host::WireEvent::Kind kind, int64_t us) {
  host::WireEvent e;
  e.us = us;
  e.kind = kind;
  e.settings = settings_;
  e.dtr = dtr_;
  e.rts = rts_;
  transcript_.wire(e);
}

// Past the limit the oldest bytes are dropped, so a later expect sees the most recent ones.
void Runner::keep(const uint8_t *data, size_t n) {
  waiting_.insert(waiting_.end(), data, data + n);
  while (waiting_.size() > kMaxWaiting) waiting_.pop_front();
}

// Does what an event calls for whichever step is running. Received bytes are only logged here;
// keeping or matching them is up to the step's handler.
void Runner::common(const LinkEvent &e) {
  using S = host::Wire::Status;
  switch (e.kind) {
    case LinkEvent::Kind::rx: {
      host::WireEvent w;
      w.us = e.wall_us;
      w.kind = host::WireEvent::Kind::kRx;
      w.bytes = e.bytes;
      transcript_.wire(w);
      return;
    }
    case LinkEvent::Kind::inputs: {
      // Only the upper four bits are levels; the lower four are the register's change flags. 0x11
      // after 0x10 therefore logs nothing, while the first report is always logged because inputs_
      // is still empty.
      if (inputs_ && ((*inputs_ ^ e.inputs) & 0xF0) == 0) return;
      inputs_ = e.inputs;
      std::string text = "inputs";
      for (const InputBit &b : kInputBits) text += std::string(" ") + b.name + ((e.inputs & b.bit) ? "=1" : "=0");
      transcript_.note(e.wall_us, text);
      return;
    }
    case LinkEvent::Kind::status: {
      host::WireEvent w;
      w.us = e.wall_us;
      w.text = e.text;
      if (e.status == S::kOpen) {
        open_ = true;
        w.kind = host::WireEvent::Kind::kOpen;
        transcript_.wire(w);
      } else if (e.status == S::kLost || e.status == S::kGone) {
        open_ = false;
        // The old levels say nothing once the wire is lost: an expect on an input must wait for a
        // fresh report instead of passing on a stale one.
        inputs_.reset();
        w.kind = host::WireEvent::Kind::kLost;
        transcript_.wire(w);
      } else if (e.status == S::kTrouble || e.status == S::kDegraded) {
        // A setting that did not take, or a far end that does not do all
        // the wire promises (a server that does not control its port):
        // the step running then has not done what it says.
        trouble_ = e.text;
        transcript_.note(e.wall_us, "trouble " + e.text);
      } else if (e.status == S::kRecovered) {
        transcript_.note(e.wall_us, "recovered " + e.text);
      }
      return;
    }
    case LinkEvent::Kind::interrupt: signal_ = e.signal; return;
    case LinkEvent::Kind::none: return;
  }
}

// Gives false only when a signal ends it, and true both when time runs out and when the handler is
// satisfied, so a step checks its own state to tell those two apart. With a signal already set it
// takes no events.
bool Runner::pump(Clock::time_point until, const Handler &handler) {
  while (signal_ == 0) {
    const int64_t wall = link_.wall_us();
    transcript_.idle(wall);
    Clock::time_point wake = until;
    const int64_t next = transcript_.next_deadline();
    // The transcript has deadlines of its own, and the nearer one sets the wake time. With 500 ms
    // left for the step and 20 ms for the transcript, next() comes back empty after 20 ms and the
    // loop goes round to idle() again. INT64_MAX means none is pending, and an overdue one counts
    // as now.
    if (next != INT64_MAX)
      wake = std::min(wake, link_.now() + std::chrono::microseconds(std::max<int64_t>(0, next - wall)));
    const LinkEvent e = link_.next(wake);
    if (e.kind == LinkEvent::Kind::none) {
      if (link_.now() >= until) return true;
      continue;
    }
    common(e);
    if (signal_) break;
    // The handler runs before the time check because the event has already left the queue: a late
    // batch not kept here would be lost to the next step.
    if (handler(e)) return true;
    if (e.at > until) return true;  // what came after the step's time is the next step's
  }
  return false;
}

// The handler never asks to stop, so this lasts the full time unless a signal cuts it short.
bool Runner::pump_until(Clock::time_point until) {
  return pump(until, [this](const LinkEvent &e) {
    if (e.kind == LinkEvent::Kind::rx) keep(e.bytes.data(), e.bytes.size());
    return false;
  });
}

// Bytes left over from earlier steps are tried first, as if they had arrived at `start`, then the
// live ones. Whatever follows the match goes back to waiting_: with 4F 4B 0D 0A 3E waiting and the
// pattern 4F 4B 0D 0A, four bytes are used and 3E stays for the next expect. Bytes tried without a
// match are used up.
std::string Runner::expect(const Step &step, Clock::time_point start) {
  Matcher m(step.pattern, start + step.time);
  const std::vector<uint8_t> before(waiting_.begin(), waiting_.end());
  waiting_.clear();
  const size_t used = m.feed(before.data(), before.size(), start);
  if (m.matched()) {
    keep(before.data() + used, before.size() - used);
    return {};
  }
  pump(m.deadline(), [&](const LinkEvent &e) {
    if (e.kind != LinkEvent::Kind::rx) return false;
    // The arrival time decides, so a batch from after the deadline is kept whole for the next step
    // and not matched.
    if (m.matched() || e.at > m.deadline()) {
      keep(e.bytes.data(), e.bytes.size());
    } else {
      const size_t n = m.feed(e.bytes.data(), e.bytes.size(), e.at);
      keep(e.bytes.data() + n, e.bytes.size() - n);
    }
    return m.matched();
  });
  if (m.matched() || signal_) return {};
  return where(step) + ": expect " + step.what + " within " + time_text(step.time) + ": got " +
         got_bytes(m.seen_count(), m.seen());
}

// Bytes from before the step neither count against it nor remain for a later expect. The wait runs
// its full time even after a first byte, so the failure line gives the whole count.
std::string Runner::quiet(const Step &step, Clock::time_point start) {
  const Clock::time_point end = start + step.time;
  waiting_.clear();
  size_t count = 0;
  std::vector<uint8_t> shown;
  pump(end, [&](const LinkEvent &e) {
    if (e.kind != LinkEvent::Kind::rx) return false;
    if (e.at > end) {
      keep(e.bytes.data(), e.bytes.size());
      return false;
    }
    count += e.bytes.size();
    for (uint8_t b : e.bytes)
      if (shown.size() < Matcher::kShown) shown.push_back(b);
    return false;
  });
  if (count == 0 || signal_) return {};
  return where(step) + ": quiet " + time_text(step.time) + ": got " + got_bytes(count, shown);
}

std::string Runner::expect_input(const Step &step, Clock::time_point start) {
  const InputBit &b = input_bit(step.input);
  if (!open_ || !link_.carries_modem_lines()) return no_line(step, b.name);
  // Tests the level, not a change, so an input already in the wanted state passes at once. Until a
  // report has come neither on nor off is met: `expect cts off` does not take silence for off.
  const auto met = [&] { return inputs_ && (((*inputs_ & b.bit) != 0) == step.on); };
  if (met()) return {};
  pump(start + step.time, [&](const LinkEvent &e) {
    if (e.kind == LinkEvent::Kind::rx) keep(e.bytes.data(), e.bytes.size());
    return met();
  });
  if (met() || signal_) return {};
  const std::string state = !inputs_ ? "was never reported" : step.on ? "stayed off" : "stayed on";
  return where(step) + ": expect " + input_name(step.input) + (step.on ? " on" : " off") + " within " +
         time_text(step.time) + ": " + b.name + " " + state;
}

std::string Runner::send(const Step &step) {
  if (pace_.count() == 0) {
    // Bytes the wire cannot take now (it is down) are lost on the way.
    const host::WireEvent::Kind kind = link_.carries() ? host::WireEvent::Kind::kTx : host::WireEvent::Kind::kDrop;
    link_.send(step.bytes.data(), step.bytes.size());
    host::WireEvent w;
    w.us = link_.wall_us();
    w.kind = kind;
    w.bytes = step.bytes;
    transcript_.wire(w);
    return {};
  }
  // Each gap is pumped, so an echo that comes between two bytes is logged and kept for the next
  // expect. The gap follows the last byte too: three bytes at 2ms take at least 6 ms. A signal
  // drops the bytes not yet sent.
  for (uint8_t b : step.bytes) {
    const host::WireEvent::Kind kind = link_.carries() ? host::WireEvent::Kind::kTx : host::WireEvent::Kind::kDrop;
    link_.send(&b, 1);
    host::WireEvent w;
    w.us = link_.wall_us();
    w.kind = kind;
    w.bytes = {b};
    transcript_.wire(w);
    if (!pump_until(link_.now() + pace_)) break;
  }
  return {};
}

std::string Runner::modem(const Step &step) {
  const bool is_dtr = step.kind == StepKind::dtr;
  // Checked before dtr_ or rts_ changes, so a refused step leaves the recorded state as it was.
  if (!open_ || !link_.carries_modem_lines()) return no_line(step, is_dtr ? "DTR" : "RTS");
  (is_dtr ? dtr_ : rts_) = step.on;
  link_.set_modem(dtr_, rts_);
  log_wire(host::WireEvent::Kind::kModem, link_.wall_us());
  return {};
}

std::string Runner::line_break(const Step &step, Clock::time_point start) {
  if (!open_ || !link_.set_break(true)) {
    if (!open_) return no_line(step, "");
    return where(step) + ": " + step.text + ": the wire " + link_.name() + " has no modem lines to carry a break";
  }
  pump_until(start + step.time);
  // Reached after a signal as well, since pump_until just returns early; the line is not left in
  // break.
  link_.set_break(false);
  return {};
}

std::string Runner::run_step(const Step &step, Clock::time_point start) {
  switch (step.kind) {
    case StepKind::line:
      settings_ = step.settings;
      link_.apply(settings_);
      log_wire(host::WireEvent::Kind::kLine, link_.wall_us());
      return {};
    case StepKind::send: return send(step);
    // Stays in force for every later send, in later cases too, until another pace step.
    case StepKind::pace: pace_ = step.time; return {};
    case StepKind::expect: return expect(step, start);
    case StepKind::expect_input: return expect_input(step, start);
    case StepKind::quiet: return quiet(step, start);
    case StepKind::wait: pump_until(start + step.time); return {};
    case StepKind::dtr:
    case StepKind::rts: return modem(step);
    case StepKind::line_break: return line_break(step, start);
  }
  return {};
}

// The first failing step ends its case, and the next case still runs. Cases are not isolated:
// settings, pace, DTR / RTS and waiting bytes carry over from one to the next.
RunResult Runner::run(const Script &script) {
  RunResult result;
  int passed = 0, failed = 0;
  for (const Case &c : script.cases) {
    CaseReport report;
    report.name = c.name;
    // Cases after a signal are still listed, as skipped, so the report names every case of the
    // script.
    if (signal_) {
      report.skipped = true;
      report.failure = "not run: interrupted by " + signal_name(signal_);
      result.cases.push_back(std::move(report));
      continue;
    }
    const Clock::time_point case_start = link_.now();
    transcript_.begin_capture();
    transcript_.note(link_.wall_us(), "case " + c.name);
    for (const Step &step : c.steps) {
      const Clock::time_point start = link_.now();
      transcript_.note(link_.wall_us(), "step " + where(step) + " " + step.text);
      std::string failure = run_step(step, start);
      // A step cut short by a signal returns no failure of its own, so it gets one here; the
      // step's own failure comes before the signal, and the signal before trouble.
      if (failure.empty() && signal_) failure = where(step) + ": interrupted by " + signal_name(signal_);
      if (failure.empty() && !trouble_.empty()) failure = where(step) + ": the wire: " + trouble_;
      trouble_.clear();
      if (failure.empty()) continue;
      report.failed = true;
      report.failure = failure;
      transcript_.note(link_.wall_us(), "fail " + failure);
      // The step's own time passes before the next case starts.
      if (!signal_) pump_until(std::max(link_.now(), start + step.time));
      break;
    }
    (report.failed ? failed : passed)++;
    // Noted before the capture ends, so the verdict belongs to the case's own transcript.
    transcript_.note(link_.wall_us(), "case " + c.name + (report.failed ? " failed" : " passed"));
    report.seconds = seconds_between(case_start, link_.now());
    report.transcript = transcript_.end_capture();
    result.cases.push_back(std::move(report));
  }
  transcript_.finish();
  // Skipped cases are in the total but in neither count: a signal during the third of five passing
  // cases gives "done 5 cases: 2 passed, 1 failed".
  std::string summary = "done " + std::to_string(result.cases.size()) + " cases: " + std::to_string(passed) +
                        " passed, " + std::to_string(failed) + " failed";
  if (signal_) summary += ", interrupted by " + signal_name(signal_);
  transcript_.note(link_.wall_us(), summary);
  result.signal = signal_;
  return result;
}

}  // namespace qlxrun
