// The demo's password flows against the scripted keypad: what F1, F2 and
// F3 write after each kind of read, and the shown form of a password.
#include <csignal>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conio/conio.h"
#include "keydemo/demoflow.h"
#include "keydemo/readtext.h"
#include "keypad_rig.h"
#include "pc/dos.h"
#include "pc/screen.h"
#include "stack_residue.h"

namespace {

using namespace keypad_rig;

using Answer = std::function<void(const Download &)>;

TEST(ReadText, FailuresInBracketsAndThePasswordShownSafely) {
  struct Case {
    int16_t result;
    const char *str;
    const char *want;
  };
  const Case cases[] = {
      {0, "pw8", "pw8"},
      {0, "", ""},
      {0, "12345678", "12345678"},
      // clang-format off
      {0, "a\rb\nc\x7F" "d", "a.b.c.d"},
      // clang-format on
      {0, "\x01\x08\x1B\x1F \x7E", ".... ~"},
      {0, "\x80\xFF", "\x80\xFF"},   // CP437 glyphs, shown as they are
      {0, "123456789", "12345678"},  // never more than the block's 8
      {-1, "old", "(cancelled)"},
      {-2, "old", "(no reply)"},
      {-3, "old", "(bad reply)"},
  };
  for (const Case &c : cases) {
    char text[READTEXT_SIZE];
    std::memset(text, 'x', sizeof text);
    READ_ResultText(c.result, c.str, text);
    EXPECT_STREQ(text, c.want) << c.result << " / " << c.str;
  }
}

class Flow : public Rig {
 public:
  // How the keypad answers one read.
  Answer reply(const std::string &password) {
    return [this, password](const Download &d) { line.inject(frame_for(d.work_key, password)); };
  }
  Answer esc() {
    return [this](const Download &) { m.push_key(pc::key::kEsc); };
  }
  Answer silent() {
    return [this](const Download &) { time_out(); };
  }
  // A frame with a digit that is none ("G").
  Answer garbled() {
    return [this](const Download &d) {
      Bytes f = frame_for(d.work_key, "garbled");
      f[5] = 'G';
      line.inject(f);
    };
  }

  void SetUp() override {
    Rig::SetUp();
    window(1, 1, 80, 25);
    textattr(0x07);
    clrscr();
  }

 protected:
  void type(const char *text) {
    for (const char *p = text; *p; ++p) m.push_key(static_cast<uint8_t>(*p));
    m.push_key(pc::key::kEnter);
  }

  // Screen rows 1 to n, trailing blanks cut.
  std::vector<std::string> rows(int n) {
    std::vector<std::string> out;
    for (int r = 0; r < n; ++r) {
      std::string s;
      for (int c = 0; c < 80; ++c) s += static_cast<char>(pc::screen().at(r, c).ch);
      s.erase(s.find_last_not_of(' ') + 1);
      out.push_back(s);
    }
    return out;
  }
};

struct Outcome {
  const char *name;
  std::function<Answer(Flow &)> answer;
  const char *shown;
};

const Outcome kOutcomes[] = {
    {"a password", [](Flow &f) { return f.reply("pw8"); }, "pw8"},
    {"Esc", [](Flow &f) { return f.esc(); }, "(cancelled)"},
    {"no reply", [](Flow &f) { return f.silent(); }, "(no reply)"},
    {"a rejected frame", [](Flow &f) { return f.garbled(); }, "(bad reply)"},
    // clang-format off
    {"a password with CR, LF and 0x7F", [](Flow &f) { return f.reply("a\rb\n\x7F" "c"); }, "a.b..c"},
    // clang-format on
};

// After a successful read of "old", each kind of read writes its own
// result, never "old" again.
TEST_F(Flow, F1AndF2WriteWhatTheReadGave) {
  for (const int16_t way : {1, 2}) {
    for (const Outcome &o : kOutcomes) {
      clrscr();
      run_flow([&] { DEMO_ReadPassword(1); }, {reply("old")});
      run_flow([&] { DEMO_ReadPassword(way); }, {o.answer(*this)});
      const std::string want = "Enter password(" + std::to_string(way) + "): " + o.shown;
      EXPECT_EQ(rows(3), (std::vector<std::string>{"Enter password(1): old", want, ""}))
          << "way " << way << ", " << o.name;
    }
  }
}

// F3 with "good" typed on the PC: the first read gives "nope", the first
// retry each kind of result, the second retry "good".
TEST_F(Flow, F3RetryLinesWriteWhatTheReadGave) {
  for (const Outcome &o : kOutcomes) {
    clrscr();
    type("good");
    run_flow(KeyPad_DemoTest, {reply("nope"), o.answer(*this), reply("good")});
    EXPECT_EQ(rows(8),
              (std::vector<std::string>{"Please Enter Source Password String:", "good", "", "User Enter Password:nope",
                                        std::string("User Retry Password1:") + o.shown, "User Retry Password2:good",
                                        "User Password is OK!!!", ""}))
        << o.name;
  }
}

// A failed first read is a mismatch and shows as such; so is a password
// that only looks like the one typed once shown.
TEST_F(Flow, F3FailedOrLookAlikeReadsAreMismatches) {
  struct Case {
    const char *name;
    const char *typed;
    std::function<Answer(Flow &)> first;
    const char *first_shown;
  };
  const Case cases[] = {
      {"Esc", "good", [](Flow &f) { return f.esc(); }, "(cancelled)"},
      {"no reply", "good", [](Flow &f) { return f.silent(); }, "(no reply)"},
      {"a rejected frame", "good", [](Flow &f) { return f.garbled(); }, "(bad reply)"},
      {"a CR shown as the dot typed", "a.b", [](Flow &f) { return f.reply("a\rb"); }, "a.b"},
  };
  for (const Case &c : cases) {
    clrscr();
    type(c.typed);
    run_flow(KeyPad_DemoTest, {c.first(*this), reply("r1"), reply("r2"), reply("r3")});
    EXPECT_EQ(rows(9), (std::vector<std::string>{"Please Enter Source Password String:", c.typed, "",
                                                 std::string("User Enter Password:") + c.first_shown,
                                                 "User Retry Password1:r1", "User Retry Password2:r2",
                                                 "User Retry Password3:r3", "User Password is Error!!!", ""}))
        << c.name;
    const Bytes sent = line.sent();
    EXPECT_EQ(Bytes(sent.end() - 4, sent.end()), kClose) << c.name;
  }
}

// A break in F3's read (the password typed on the PC is held for the
// comparison) unwinds the demonstration: the typed password is wiped by the
// buffer's own wiper on the way, and no retry follows.
const char kTypedPassword[] = "Kq7xPz3w";

TEST_F(Flow, BreakInF3sReadWipesThePasswordTypedOnThePC) {
  const auto *typed = reinterpret_cast<const unsigned char *>(kTypedPassword);
  stack_residue::Span span;
  bool seen_while_waiting = false;
  ready = [](const Bytes &sent) { return !download_ends(sent, 0).empty(); };
  at_wait = [&] {
    span = stack_residue::span_here();
    seen_while_waiting = stack_residue::holds(span, typed, 8);
    m.request_break(SIGHUP);
  };
  type(kTypedPassword);
  const int raised = stack_residue::break_in(KeyPad_DemoTest);
  // Looked at first: what the test itself does next puts copies of its own
  // on the stack.
  const bool left = stack_residue::holds(span, typed, 8);
  at_wait = nullptr;
  ready = nullptr;
  EXPECT_EQ(raised, SIGHUP);
  EXPECT_TRUE(waiting) << "the break came in the read's wait";
  EXPECT_EQ(download_ends(line.sent(), 0).size(), 1u) << "one read, no retry";
  EXPECT_EQ(rows(5), (std::vector<std::string>{"Please Enter Source Password String:", kTypedPassword, "", "", ""}));
  if (!seen_while_waiting) GTEST_SKIP() << "the flow's locals are not on the thread's stack here";
  EXPECT_FALSE(left) << "the typed password outlived the demonstration";
}

}  // namespace
