// Holding standard error while the screen is taken.
//
// Anything written to descriptor 2 while the full-screen display runs (a
// library's complaint, a sanitizer's note) would land in the middle of the
// screen.  While held, descriptor 2 points at an anonymous memory file; on
// release it points back at the real standard error and what was held is
// written there.  Only a standard error that is a terminal is held: a file or
// a pipe does not disturb the screen.
#pragma once

namespace host {

class StderrHold {
 public:
  StderrHold();   // holds, if standard error is a terminal
  ~StderrHold();  // releases and prints what was held
  StderrHold(const StderrHold &) = delete;
  StderrHold &operator=(const StderrHold &) = delete;

 private:
  int saved_ = -1;
  int held_ = -1;
};

}  // namespace host
