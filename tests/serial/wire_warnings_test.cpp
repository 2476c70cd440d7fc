// What a COM port's wire says on standard error: at once while the screen
// is not taken, and, while it is, what is true when the screen is given
// back (a spell down from when to when, or still down), with a clock and a
// local time text of the test's own.
#include "host/wire_warnings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "host/warnings.h"

namespace {

using Status = host::Wire::Status;

constexpr int64_t kSecond = 1000000;
// The product is 64-bit because kSecond is: 86400000000 would not fit in 32 bits.
constexpr int64_t kDay = 86400 * kSecond;

// Microseconds from the test's epoch, 2027-01-01 00:00:00 local time.
constexpr int64_t at(int day, int h, int m, int s) { return (day - 1) * kDay + ((h * 60 + m) * 60 + s) * kSecond; }

// The inverse of at(), free of the machine's time zone. For at(2, 0, 0, 3) secs is 86403: 86403 /
// 86400 + 1 gives day 02, 86403 / 3600 % 24 gives hour 00, and 86403 % 60 gives second 03, so the
// text is "2027-01-02 00:00:03". It has the same 19-character layout the last test asks of
// local_seconds.
std::string fake_local(int64_t us) {
  const int64_t secs = us / kSecond;
  char buf[32];
  std::snprintf(buf, sizeof buf, "2027-01-%02d %02d:%02d:%02d", int(secs / 86400 + 1), int(secs / 3600 % 24),
                int(secs / 60 % 60), int(secs % 60));
  return buf;
}

// One step: the screen taken or given back, or a status at a time.
struct Step {
  // The fields below matter only to a status step; their defaults let the other kinds be built
  // from the kind alone.
  enum Kind { take, give_back, end, status } kind;
  int64_t us = 0;
  Status st = Status::kOpen;
  const char *text = "";
};
Step take() { return {Step::take}; }
Step give_back() { return {Step::give_back}; }
Step end() { return {Step::end}; }  // the port ends (the program does)
// The time travels with the status because the replay loop sets the clock from it just before
// reporting.
Step tell(int64_t us, Status st, const char *text = "") { return {Step::status, us, st, text}; }

struct Case {
  const char *name;
  std::vector<Step> steps;
  // Each entry brings its own leading blank or colon, since it follows the wire's name directly:
  // ": rate 110 not set" has no blank before it.
  std::vector<std::string> written;  // after "COM1: wire W", in order
};

// Each case replays its steps on a fresh WireWarnings and compares all of standard error as one
// string, so a missing, extra or reordered line fails it.
TEST(WireWarnings, SayWhatIsTrueWhenTheyAreWritten) {
  const char *kHangUp = "hang-up";
  const char *kMissing = "cannot open: No such file or directory";
  // A spell runs from the first failure to the next kOpen. A second reason within it is joined
  // with ", then" and does not move the start: lost at 11:00:00, unavailable at 11:00:01 and open
  // at 11:00:09 reads as down from 11:00:00 to 11:00:09. A row that takes the screen must also
  // give it back, because that state is set by a free function, outside the WireWarnings object,
  // and would carry over into the next row.
  const Case cases[] = {
      {"went away and came back under the screen",
       {take(), tell(at(1, 10, 0, 1), Status::kLost, kHangUp), tell(at(1, 10, 0, 5), Status::kOpen), give_back()},
       {" went away: hang-up; down from 10:00:01 to 10:00:05"}},
      {"still down when the screen is given back",
       {take(), tell(at(1, 10, 0, 1), Status::kLost, kHangUp), give_back()},
       {" went away: hang-up; down since 10:00:01 and still down"}},
      {"could not be opened, then opened",
       {take(), tell(at(1, 9, 0, 0), Status::kUnavailable, kMissing), tell(at(1, 9, 30, 0), Status::kOpen),
        give_back()},
       {" could not be opened: cannot open: No such file or directory; down from 09:00:00 to 09:30:00"}},
      {"opened first, then a spell",
       {take(), tell(at(1, 8, 0, 0), Status::kOpen), tell(at(1, 8, 0, 1), Status::kLost, kHangUp),
        tell(at(1, 8, 0, 2), Status::kOpen), give_back()},
       {" went away: hang-up; down from 08:00:01 to 08:00:02"}},
      {"a later reason of the same spell is added to it",
       {take(), tell(at(1, 11, 0, 0), Status::kLost, kHangUp), tell(at(1, 11, 0, 1), Status::kUnavailable, kMissing),
        tell(at(1, 11, 0, 9), Status::kOpen), give_back()},
       {" went away: hang-up, then could not be opened: cannot open: No such file or directory; "
        "down from 11:00:00 to 11:00:09"}},
      {"each spell its own warning",
       {take(), tell(at(1, 12, 0, 0), Status::kLost, kHangUp), tell(at(1, 12, 0, 3), Status::kOpen),
        tell(at(1, 12, 5, 0), Status::kLost, kHangUp), give_back()},
       {" went away: hang-up; down from 12:00:00 to 12:00:03",
        " went away: hang-up; down since 12:05:00 and still down"}},
      {"a spell over midnight shows both dates",
       {take(), tell(at(1, 23, 59, 58), Status::kLost, kHangUp), tell(at(2, 0, 0, 3), Status::kOpen), give_back()},
       {" went away: hang-up; down from 2027-01-01 23:59:58 to 2027-01-02 00:00:03"}},
      {"written at once while the screen is not taken",
       {tell(at(1, 7, 0, 0), Status::kLost, kHangUp), tell(at(1, 7, 0, 4), Status::kOpen)},
       {" went away: hang-up (trying again every second)", " is back; down from 07:00:00 to 07:00:04"}},
      {"written before the screen was taken, still down at the give-back",
       {tell(at(1, 4, 0, 0), Status::kUnavailable, kMissing), take(), give_back()},
       {" could not be opened: cannot open: No such file or directory (trying again every second)",
        " could not be opened: cannot open: No such file or directory; down since 04:00:00 and still down"}},
      {"written before the screen was taken, back under it",
       {tell(at(1, 3, 0, 0), Status::kLost, kHangUp), take(), tell(at(1, 3, 0, 7), Status::kOpen), give_back()},
       {" went away: hang-up (trying again every second)", " went away: hang-up; down from 03:00:00 to 03:00:07"}},
      {"back before the screen was taken: nothing more to say",
       {tell(at(1, 2, 0, 0), Status::kLost, kHangUp), tell(at(1, 2, 0, 1), Status::kOpen), take(), give_back()},
       {" went away: hang-up (trying again every second)", " is back; down from 02:00:00 to 02:00:01"}},
      {"given back while down (a suspend), back later under the screen",
       {take(), tell(at(1, 6, 0, 0), Status::kLost, kHangUp), give_back(), take(), tell(at(1, 6, 1, 0), Status::kOpen),
        give_back()},
       {" went away: hang-up; down since 06:00:00 and still down",
        " went away: hang-up; down from 06:00:00 to 06:01:00"}},
      {"the port ends with the wire down, under the screen",
       {take(), tell(at(1, 1, 0, 0), Status::kLost, kHangUp), end(), give_back()},
       {" went away: hang-up; down since 01:00:00 and still down at the end"}},
      {"the port ends with the wire down, written before the screen",
       {tell(at(1, 1, 0, 0), Status::kUnavailable, kMissing), take(), end(), give_back()},
       {" could not be opened: cannot open: No such file or directory (trying again every second)",
        " could not be opened: cannot open: No such file or directory; down since 01:00:00 and still down at the end"}},
      {"the port ends with the wire down, no screen at all",
       {tell(at(1, 1, 0, 0), Status::kLost, kHangUp), end()},
       {" went away: hang-up (trying again every second)",
        " went away: hang-up; down since 01:00:00 and still down at the end"}},
      {"the port ends after the wire came back: nothing more",
       {take(), tell(at(1, 1, 0, 0), Status::kLost, kHangUp), tell(at(1, 1, 0, 1), Status::kOpen), end(), give_back()},
       {" went away: hang-up; down from 01:00:00 to 01:00:01"}},
      {"a wire that cannot come back, a refusal, a setting that did not take",
       {take(), tell(at(1, 5, 0, 0), Status::kGone, kHangUp), tell(at(1, 5, 0, 1), Status::kRefused, "own terminal"),
        tell(at(1, 5, 0, 2), Status::kTrouble, "rate 110 not set"), give_back()},
       {" went away: hang-up (a pseudo-terminal does not come back)", " refused: own terminal", ": rate 110 not set"}},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A wire of its own per case: the same text is only ever written once.
    const std::string url = "/dev/ttyW" + std::to_string(n++);
    // Declared before the warnings, whose clock reads it by reference, so it is still there when
    // their destructor runs.
    int64_t now = 0;
    // Optional so that an end step can destroy the object in the middle of a case; its destruction
    // is what reports a wire "still down at the end".
    std::optional<host::WireWarnings> warnings;
    warnings.emplace(
        "COM1", url, [&now] { return now; }, fake_local);
    testing::internal::CaptureStderr();
    for (const Step &s : c.steps) {
      if (s.kind == Step::take) host::warnings_screen_taken(true);
      if (s.kind == Step::give_back) host::warnings_screen_taken(false);
      // What is held must survive the object: some rows end the port under the screen and expect
      // the text at the give-back that follows.
      if (s.kind == Step::end) warnings.reset();
      if (s.kind == Step::status) {
        // Set before the call, because status() is given no time and has only the clock to read.
        now = s.us;
        warnings->status(s.st, s.text);
      }
    }
    std::string want;
    // For the first case this builds "COM1: wire /dev/ttyW0 went away: hang-up; down from 10:00:01
    // to 10:00:05" and a newline.
    for (const std::string &w : c.written) want += "COM1: wire " + url + w + "\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), want);
    testing::internal::CaptureStderr();  // a case that leaves the port open: its end is no part of it
    // Does nothing if an end step has already emptied it.
    warnings.reset();
    // The text is dropped, but the call is needed: it ends the capture, and GoogleTest allows only
    // one of standard error at a time.
    testing::internal::GetCapturedStderr();
  }
}

// Under the screen nothing is written: what is held is the spell as it
// stands, written once the screen is given back.
TEST(WireWarnings, NothingIsWrittenUnderTheScreen) {
  int64_t now = at(1, 10, 0, 0);
  host::WireWarnings warnings(
      "COM2", "/dev/ttyUNDER", [&now] { return now; }, fake_local);
  host::warnings_screen_taken(true);
  testing::internal::CaptureStderr();
  warnings.status(Status::kLost, "hang-up");
  now = at(1, 10, 0, 2);
  warnings.status(Status::kOpen, "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Read while the screen is still taken, since the point is what is being held, not what has been
  // written.
  const std::vector<std::string> kept = host::warnings_kept();
  // ASSERT, because back() on an empty vector is undefined.
  ASSERT_FALSE(kept.empty());
  // Two statuses have become one line: the loss at 10:00:00 was completed by the return at
  // 10:00:02. Only the last entry is compared, so earlier ones do not matter.
  EXPECT_EQ(kept.back(), "COM2: wire /dev/ttyUNDER went away: hang-up; down from 10:00:00 to 10:00:02");
  testing::internal::CaptureStderr();
  // The new capture must already be running here, as this call does the writing. It also leaves
  // the screen not taken for whatever test runs next.
  host::warnings_screen_taken(false);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "COM2: wire /dev/ttyUNDER went away: hang-up; down from 10:00:00 to 10:00:02\n");
}

// This one uses the real clock, so only the layout can be checked, not the value.
TEST(WireWarnings, LocalSecondsIsTheWireLogsTimeToTheSecond) {
  const std::string text = host::WireWarnings::local_seconds(host::WireWarnings::wall_clock_us());
  // ASSERT, because the indexes below need the full length: ten characters of date, a blank at 10,
  // then the time with its first colon at 13.
  ASSERT_EQ(text.size(), 19u) << text;
  EXPECT_EQ(text[4], '-');
  EXPECT_EQ(text[10], ' ');
  EXPECT_EQ(text[13], ':');
}

}  // namespace
