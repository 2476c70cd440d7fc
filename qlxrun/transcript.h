// The transcript: what happened on the wire in the wire-log format of
// QLX_WIRELOG (time, port, open / line / modem / tx / rx ...), with the
// runner's own lines between the bytes, each also starting with the time:
//
//   2027-01-02 16:30:00.120001 case at_ok
//   2027-01-02 16:30:00.120050 step test.qlx:3 send "AT\r"
//   2027-01-02 16:30:00.120101 COM1 tx 41 54 0D  AT.
//   2027-01-02 16:30:00.124400 COM1 rx 4F 4B 0D 0A  OK..
//   2027-01-02 16:30:00.124420 case at_ok passed
//
// How it works: two wire-log formatters, one for the transcript and one for
// the wire log file (--log), fed the same events.  A runner's line first
// ends the transcript's open bursts, so bytes show before the step that
// follows them; the log file's bursts end by their own timing, as
// qlxtest's do.  The text goes to sinks the caller gives; a capture holds a
// copy of what was written since it began (one test case's part).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "host/wire_log_format.h"

namespace qlxrun {

class Transcript {
 public:
  using Sink = std::function<void(std::string_view)>;

  // `log` may be empty (no wire log file).
  Transcript(host::WireLogFormatter::TimeText time_text, Sink out, Sink log);

  void wire(const host::WireEvent &e);
  void note(int64_t us, const std::string &text);
  // Ends bursts that have been quiet long enough at `now_us`.
  void idle(int64_t now_us);
  // When idle() would next write something (wall µs), or INT64_MAX.
  int64_t next_deadline() const;
  // Writes every open burst.
  void finish();

  void begin_capture();
  std::string end_capture();

 private:
  void emit(const std::string &text);
  void emit_log(const std::string &text);

  host::WireLogFormatter::TimeText time_text_;
  Sink out_;
  Sink log_;
  host::WireLogFormatter out_format_;
  host::WireLogFormatter log_format_;
  bool capturing_ = false;
  std::string capture_;
};

}  // namespace qlxrun
