// The runner on a fake link with a clock the test moves: verdicts, failure
// lines, what an expect leaves for the next, the step's own time before the
// next case, pace, modem lines, breaks, interrupts.
#include "qlxrun/runner.h"

#include <gtest/gtest.h>

#include <csignal>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace qlxrun;
using Clock = Link::Clock;
using ms = std::chrono::milliseconds;

// Runs scripts against a link whose time moves only when the runner waits, so a 60 s limit costs
// no real time and each time stamp is exact. A test queues events before the run, or from on_send
// while it goes on. The runner draws them through next(), which sets the clock to the event or to
// the deadline. run() parses the text, plays it on the link and returns the verdicts with the
// whole transcript, and the tests compare these with what the link recorded.
class FakeLink : public Link {
 public:
  struct Sent {
    int at_ms;
    uint8_t byte;
  };
  // One entry per byte with the clock at its send, so pacing can be read off. Bytes are recorded
  // here even while `up` is false.
  std::vector<Sent> sent;
  std::vector<std::string> calls;  // apply / modem / break, in order
  bool modem_lines = false;
  bool up = true;  // bytes sent go on their way
  // Called for every send, to schedule the far end's answer.
  std::function<void(FakeLink &, const std::string &)> on_send;

  int now_ms() const { return static_cast<int>(std::chrono::duration_cast<ms>(now_.time_since_epoch()).count()); }

  void rx_at(int at_ms, const std::string &bytes) {
    LinkEvent e;
    e.kind = LinkEvent::Kind::rx;
    e.bytes.assign(bytes.begin(), bytes.end());
    schedule(at_ms, std::move(e));
  }
  void inputs_at(int at_ms, uint8_t msr) {
    LinkEvent e;
    e.kind = LinkEvent::Kind::inputs;
    e.inputs = msr;
    schedule(at_ms, std::move(e));
  }
  void signal_at(int at_ms, int sig) {
    LinkEvent e;
    e.kind = LinkEvent::Kind::interrupt;
    e.signal = sig;
    schedule(at_ms, std::move(e));
  }
  void status_at(int at_ms, host::Wire::Status s, const std::string &text) {
    LinkEvent e;
    e.kind = LinkEvent::Kind::status;
    e.status = s;
    e.text = text;
    schedule(at_ms, std::move(e));
  }

  std::string name() const override { return "fake://"; }
  void apply(const pc::LineSettings &s) override {
    calls.push_back("line " + std::to_string(s.rate) + " " + std::to_string(s.data_bits) + s.parity +
                    std::to_string(s.stop_bits));
  }
  void set_modem(bool dtr, bool rts) override {
    calls.push_back(std::string("modem ") + (dtr ? "1" : "0") + (rts ? "1" : "0"));
  }
  bool carries_modem_lines() const override { return modem_lines; }
  bool carries() const override { return up; }
  // Without modem lines the refusal leaves no entry in `calls`. With them each entry carries the
  // time, which shows how long the break was held.
  bool set_break(bool on) override {
    if (!modem_lines) return false;
    calls.push_back(std::string("break ") + (on ? "on" : "off") + " at " + std::to_string(now_ms()));
    return true;
  }
  // Sending takes no time on this clock. The bytes are recorded before on_send runs, so an answer
  // scheduled from there counts from the same millisecond.
  void send(const uint8_t *data, size_t n) override {
    for (size_t i = 0; i < n; ++i) sent.push_back({now_ms(), data[i]});
    if (on_send) on_send(*this, std::string(data, data + n));
  }
  // Hands out the front event if it is due by the deadline, the deadline itself included;
  // otherwise the clock jumps to the deadline and a default event comes back. With one event at 5
  // and a deadline of 500, the first call returns it at 5 and the second returns nothing at 500.
  LinkEvent next(Clock::time_point deadline) override {
    if (!events_.empty() && events_.front().at <= deadline) {
      LinkEvent e = std::move(events_.front());
      events_.pop_front();
      // An event whose time has already passed is delivered late; the clock must not run backwards
      // for it.
      if (e.at > now_) now_ = e.at;
      e.wall_us = wall_us();
      return e;
    }
    if (deadline > now_) now_ = deadline;
    return {};
  }
  Clock::time_point now() const override { return now_; }
  int64_t wall_us() const override {
    return std::chrono::duration_cast<std::chrono::microseconds>(now_.time_since_epoch()).count();
  }

 private:
  // Keeps the queue sorted by time, which next() relies on as it looks only at the front. A new
  // event goes behind those of the same time, so they arrive in the order they were scheduled.
  void schedule(int at_ms, LinkEvent e) {
    e.at = Clock::time_point(ms(at_ms));
    auto it = events_.begin();
    while (it != events_.end() && it->at <= e.at) ++it;
    events_.insert(it, std::move(e));
  }

  Clock::time_point now_{};
  std::deque<LinkEvent> events_;
};

struct Outcome {
  RunResult result;
  std::string out;
};

// Plays `text` from the link's present time. "t" names the case made of steps before the first
// case line, while "t.qlx" is the file name in step and failure lines.
Outcome run(FakeLink &link, const std::string &text) {
  const ParsedScript p = parse_script(text, "t");
  EXPECT_TRUE(p.script) << p.error.line << ": " << p.error.message;
  Outcome r;
  // Stamps are whole milliseconds of the fake clock: 5000 us becomes "@5". The sink appends to `r`
  // by reference, so `r` has to be declared before the transcript.
  Transcript transcript([](int64_t us) { return "@" + std::to_string(us / 1000); },
                        [&r](std::string_view s) { r.out += s; }, {});
  Runner runner(link, transcript, "t.qlx", pc::LineSettings{9600, 12, 8, 'N', 1});
  r.result = runner.run(*p.script);
  return r;
}

// The far end answers "AT\r" with `answer` after 5 ms.
void answer_at(FakeLink &link, const std::string &answer) {
  // The command must arrive in one send call to be recognised; paced bytes would come one by one
  // and get no answer. `answer` is captured by value because the lambda outlives this function.
  link.on_send = [answer](FakeLink &l, const std::string &sent) {
    if (sent == "AT\r") l.rx_at(l.now_ms() + 5, answer);
  };
}

TEST(RunnerTest, PassAndTheFailureLineOfAWrongAnswer) {
  FakeLink ok;
  answer_at(ok, "OK\r\n");
  const Outcome pass = run(ok, "send \"AT\\r\"\nexpect \"OK\\r\\n\" 500ms\n");
  ASSERT_EQ(pass.result.cases.size(), 1u);
  EXPECT_FALSE(pass.result.cases[0].failed);
  EXPECT_FALSE(pass.result.any_failed());
  EXPECT_EQ(ok.now_ms(), 5);  // the verdict comes with the answer, not at the limit

  FakeLink error;
  answer_at(error, "ERROR\r\n");
  const Outcome fail = run(error, "send \"AT\\r\"\nexpect \"OK\\r\\n\" 500ms\n");
  ASSERT_EQ(fail.result.cases.size(), 1u);
  EXPECT_TRUE(fail.result.cases[0].failed);
  EXPECT_EQ(fail.result.cases[0].failure,
            "t.qlx:2: expect \"OK\\r\\n\" within 500 ms: got 7 bytes 45 52 52 4F 52 0D 0A \"ERROR\\r\\n\"");
  // The wrong bytes came at 5 ms, but a later byte could still complete the match, so the verdict
  // falls only at the 500 ms limit.
  EXPECT_NE(fail.out.find("@500 fail t.qlx:2: expect \"OK\\r\\n\" within 500 ms: got 7 bytes"), std::string::npos)
      << fail.out;
  EXPECT_NE(fail.out.find("@5 COM1 rx 45 52 52 4F 52 0D 0A  ERROR..\n"), std::string::npos) << fail.out;
}

TEST(RunnerTest, TranscriptShowsStepsBetweenTheBytes) {
  FakeLink link;
  answer_at(link, "OK");
  const Outcome r = run(link, "case at\nsend \"AT\\r\"\nexpect \"OK\" 1s\n");
  EXPECT_EQ(r.out,
            "@0 case at\n"
            "@0 step t.qlx:2 send \"AT\\r\"\n"
            "@0 COM1 tx 41 54 0D  AT.\n"
            "@0 step t.qlx:3 expect \"OK\" 1s\n"
            "@5 COM1 rx 4F 4B  OK\n"
            "@5 case at passed\n"
            "@5 done 1 cases: 1 passed, 0 failed\n");
  // The case keeps its own part of the transcript, up to and including its verdict line; the
  // closing summary belongs to the run.
  EXPECT_EQ(r.result.cases[0].transcript, r.out.substr(0, r.out.find("@5 done")));
}

TEST(RunnerTest, AFailedCaseEndsAfterItsStepsTimeAndTheNextRuns) {
  FakeLink link;
  answer_at(link, "ERROR\r\n");
  const Outcome r = run(link,
                        "case first\nsend \"AT\\r\"\nexpect \"OK\" 300ms\nsend \"never\"\n"
                        "case second\nsend \"AT\\r\"\nexpect \"ERR\" 300ms\n");
  ASSERT_EQ(r.result.cases.size(), 2u);
  EXPECT_TRUE(r.result.cases[0].failed);
  EXPECT_FALSE(r.result.cases[1].failed);
  // "never" was not sent; the second case began when the first's expect ran out
  ASSERT_EQ(link.sent.size(), 6u);
  // Each case sends the three bytes of "AT\r", so index 3 is the first byte of the second case.
  EXPECT_EQ(link.sent[3].at_ms, 300);
  EXPECT_NE(r.out.find("@300 case second\n"), std::string::npos) << r.out;
  EXPECT_TRUE(r.result.any_failed());
}

TEST(RunnerTest, BytesAfterAMatchWaitForTheNextExpect) {
  FakeLink link;
  link.rx_at(10, "ONE TWO");
  link.rx_at(20, " THREE");
  // The first expect ends at 10 ms and leaves " TWO"; " THREE" comes in during the wait. Both 0 ms
  // expects must then succeed from bytes already held, skipping the blanks before their words.
  const Outcome r = run(link, "expect \"ONE\" 1s\nwait 50ms\nexpect \"TWO\" 0ms\nexpect \"THREE\" 0ms\n");
  EXPECT_FALSE(r.result.any_failed()) << r.out;
}

TEST(RunnerTest, QuietForgetsEarlierBytesAndFailsOnNewOnesAfterItsTime) {
  FakeLink link;
  link.rx_at(5, "old");
  // "old" arrives at 5 ms, during the wait. The quiet runs from 10 to 60 ms and passes, since only
  // bytes that come within its own time count against it.
  const Outcome calm = run(link, "wait 10ms\nquiet 50ms\nexpect \"old\" 0ms\n");
  ASSERT_TRUE(calm.result.cases[0].failed);  // the quiet threw "old" away
  EXPECT_EQ(calm.result.cases[0].failure, "t.qlx:3: expect \"old\" within 0 ms: got nothing");

  FakeLink noisy;
  noisy.rx_at(20, "ABC");
  const Outcome r = run(noisy, "case q\nquiet 50ms\ncase next\nwait 1ms\n");
  ASSERT_EQ(r.result.cases.size(), 2u);
  EXPECT_EQ(r.result.cases[0].failure, "t.qlx:2: quiet 50 ms: got 3 bytes 41 42 43 \"ABC\"");
  // The bytes came at 20 ms, yet the failed quiet still uses up its 50 ms, so the next case starts
  // at the same time whether it passes or fails.
  EXPECT_NE(r.out.find("@50 case next\n"), std::string::npos) << r.out;
}

TEST(RunnerTest, PaceSpacesTheBytes) {
  FakeLink link;
  run(link, "send 01 02\npace 2ms\nsend \"abc\"\npace 0ms\nsend 03 04\n");
  ASSERT_EQ(link.sent.size(), 7u);
  // The first two bytes go out together. Under the 2 ms pace "a" goes at once, "b" at 2 and "c" at
  // 4, and the gap after "c" is kept too, so 03 leaves at 6. Pace 0 then lets 04 follow without a
  // gap.
  const int at[] = {0, 0, 0, 2, 4, 6, 6};
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(link.sent[i].at_ms, at[i]) << i;
}

TEST(RunnerTest, ModemLinesAndBreakOnAWireThatHasThem) {
  FakeLink link;
  link.modem_lines = true;
  // This falls inside the break, which lasts from 0 to 250 ms. The runner has to remember the
  // reported level, as both later expects are met by it without a new event.
  link.inputs_at(30, 0x10);  // CTS
  const Outcome r =
      run(link, "line 57600 8E1\ndtr off\nrts off\ndtr on\nbreak 250ms\nexpect cts on 1s\nexpect cts on 0ms\n");
  EXPECT_FALSE(r.result.any_failed()) << r.out;
  // The full list is compared, so the runner may make no line or modem call that the script did
  // not ask for. "modem 01" after "dtr off" shows that RTS counts as on from the start.
  const std::vector<std::string> calls = {"line 57600 8E1", "modem 01",      "modem 00",
                                          "modem 10",       "break on at 0", "break off at 250"};
  EXPECT_EQ(link.calls, calls);
  EXPECT_NE(r.out.find("@0 COM1 line 57600 8E1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("@0 COM1 modem DTR=0 RTS=1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("@30 inputs CTS=1 DSR=0 RI=0 DCD=0\n"), std::string::npos) << r.out;
}

TEST(RunnerTest, WiresWithoutModemLinesSaySo) {
  struct Case {
    const char *step;
    const char *failure;
    // A step the wire cannot carry out still takes its time: none for dtr and rts, 1000 ms for the
    // expect, 250 ms for the break.
    int next_case_ms;  // after the step's own time
  };
  const Case cases[] = {
      {"dtr on", "t.qlx:2: dtr on: the wire fake:// has no DTR line", 0},
      {"rts off", "t.qlx:2: rts off: the wire fake:// has no RTS line", 0},
      {"expect dcd on 1s", "t.qlx:2: expect dcd on 1s: the wire fake:// has no DCD line", 1000},
      {"break 250ms", "t.qlx:2: break 250ms: the wire fake:// has no modem lines to carry a break", 250},
  };
  for (const Case &c : cases) {
    FakeLink link;
    const Outcome r = run(link, std::string("case a\n") + c.step + "\ncase b\n");
    ASSERT_EQ(r.result.cases.size(), 2u);
    EXPECT_EQ(r.result.cases[0].failure, c.failure);
    EXPECT_NE(r.out.find("@" + std::to_string(c.next_case_ms) + " case b\n"), std::string::npos) << r.out;
  }
}

TEST(RunnerTest, AnInputThatNeverComesFails) {
  FakeLink link;
  link.modem_lines = true;
  // A report with no input set makes DSR known to be off, hence "stayed off". The silent link
  // below never reports, and an unknown level does not satisfy even "expect cts off".
  link.inputs_at(10, 0x00);
  const Outcome r = run(link, "expect dsr on 100ms\ncase b\nexpect ri on 10ms\n");
  EXPECT_EQ(r.result.cases[0].failure, "t.qlx:1: expect dsr on within 100 ms: DSR stayed off");
  FakeLink silent;
  silent.modem_lines = true;
  const Outcome s = run(silent, "expect cts off 10ms\n");
  EXPECT_EQ(s.result.cases[0].failure, "t.qlx:1: expect cts off within 10 ms: CTS was never reported");
}

TEST(RunnerTest, AnInterruptFailsTheCaseAtOnceAndSkipsTheRest) {
  FakeLink link;
  link.signal_at(100, SIGTERM);
  const Outcome r = run(link, "case long\nexpect \"never\" 60s\ncase after\nsend 41\n");
  EXPECT_EQ(r.result.signal, SIGTERM);
  ASSERT_EQ(r.result.cases.size(), 2u);
  EXPECT_TRUE(r.result.cases[0].failed);
  EXPECT_EQ(r.result.cases[0].failure, "t.qlx:2: interrupted by SIGTERM");
  EXPECT_TRUE(r.result.cases[1].skipped);
  // Unlike an ordinary failure, an interrupt does not wait out the step: the clock stands at 100
  // ms, not at 60 s. The later case stays in the result, marked as skipped, and its byte is not
  // sent.
  EXPECT_EQ(link.now_ms(), 100);
  EXPECT_TRUE(link.sent.empty());
}

TEST(RunnerTest, WireTroubleFailsTheStepItComesIn) {
  FakeLink link;
  link.status_at(5, host::Wire::Status::kTrouble, "cannot run 250000 8N1: Invalid argument");
  const Outcome r = run(link, "line 250000 8N1\nwait 10ms\n");
  EXPECT_EQ(r.result.cases[0].failure, "t.qlx:2: the wire: cannot run 250000 8N1: Invalid argument");
}

TEST(RunnerTest, BytesSentWhileTheWireIsDownAreLoggedAsDropped) {
  FakeLink link;
  link.up = false;
  const Outcome r = run(link, "send 41 42\npace 1ms\nsend 43\n");
  EXPECT_NE(r.out.find("@0 COM1 drop 41 42  AB\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("@0 COM1 drop 43  C\n"), std::string::npos) << r.out;
}

TEST(RunnerTest, AServerThatDoesNotControlItsPortFailsTheStep) {
  FakeLink link;
  link.status_at(5, host::Wire::Status::kDegraded, "server does not control the port");
  const Outcome r = run(link, "case a\nline 57600 8E1\nwait 10ms\ncase b\nwait 10ms\n");
  EXPECT_EQ(r.result.cases[0].failure, "t.qlx:3: the wire: server does not control the port");
  // The report fails only the step it arrives in; it is not held against later cases.
  EXPECT_FALSE(r.result.cases[1].failed);
}

TEST(RunnerTest, ALostWireIsShownAndItsModemLinesAreDown) {
  FakeLink link;
  link.modem_lines = true;
  link.status_at(5, host::Wire::Status::kLost, "hang-up");
  const Outcome r = run(link, "wait 10ms\ndtr on\n");
  EXPECT_NE(r.out.find("@5 COM1 lost hang-up\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.result.cases[0].failure, "t.qlx:2: dtr on: the wire fake:// is down");
}

}  // namespace
