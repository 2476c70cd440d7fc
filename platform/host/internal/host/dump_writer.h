// The screen dump written off the main flow, at a bounded rate.
//
// How it works: the main flow posts every presented frame (encoded into
// 4004 bytes; no file work) and goes on.  A thread of the writer's own
// replaces the file with the newest frame it holds, then lets at least
// kMinInterval pass before the next replacement.  A frame after a quiet
// spell lands at once; frames that come faster than that (a flood presents
// one every frame interval) are passed over, but the newest one always
// lands, at most kMinInterval after it was posted, also when the program
// then waits for input: a reader always gets to see the state the program
// rests in.  Each replacement is whole (screen_dump.h), so a reader looking
// at any moment finds one frame, never parts of two.  During a flow the
// thread wakes once an interval (the frames posted meanwhile wake nobody).
// A frame equal to the one posted before it is not handed over at all.
// flush() and the destructor write what is still held at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "host/screen_dump.h"

namespace host {

class DumpWriter {
 public:
  // A whole-file replacement costs about ten system calls; ten a second at
  // most keep a flood's dump cheap beside the terminal's frames.
  static constexpr std::chrono::milliseconds kMinInterval{100};

  explicit DumpWriter(std::string path);
  ~DumpWriter();  // writes the frame still held, then stops the thread
  DumpWriter(const DumpWriter &) = delete;
  DumpWriter &operator=(const DumpWriter &) = delete;

  // Main flow: hand over the frame just presented.
  void post(const pc::Screen &screen);
  // Returns once the newest posted frame has been written (or failed).
  void flush();
  // File replacements made so far (frames written; for tests).
  uint64_t writes() const;
  const std::string &path() const { return file_.path(); }

 private:
  void run();

  ScreenDump file_;  // the writer thread's alone
  mutable std::mutex mu_;
  std::condition_variable work_cv_;  // a frame is held, stop, flush
  std::condition_variable done_cv_;  // a write finished
  DumpBytes posted_{};               // main flow only: the last frame posted
  bool have_posted_ = false;
  DumpBytes held_{};
  bool have_held_ = false;
  bool writing_ = false;
  bool idle_ = false;   // the thread waits for a frame (not out the interval)
  bool hurry_ = false;  // flush(): skip the rest of the interval
  bool stop_ = false;
  uint64_t writes_ = 0;
  std::thread thread_;
};

}  // namespace host
