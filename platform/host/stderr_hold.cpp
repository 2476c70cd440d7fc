/*
 * While a StderrHold lives, stderr text bound for a terminal collects in a memory file;
 * destruction points descriptor 2 back at the terminal and replays it.
 */
#include "host/stderr_hold.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "host/crash_restore.h"
#include "host/fd_io.h"

namespace host {

StderrHold::StderrHold() {
  if (!isatty(2)) return;
  int held = memfd_create("qlx-stderr", MFD_CLOEXEC);
  if (held < 0) return;
  int saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
  if (saved < 0) {
    ::close(held);
    return;
  }
  std::fflush(stderr);
  if (dup2(held, 2) < 0) {
    ::close(held);
    ::close(saved);
    return;
  }
  // Set only once the switch has succeeded: a negative saved_ tells the destructor there is
  // nothing to undo.
  saved_ = saved;
  held_ = held;
  crash_restore_arm_stderr(saved_, held_);
}

StderrHold::~StderrHold() {
  if (saved_ < 0) return;
  crash_restore_disarm_stderr();
  // Must come before the dup2, so that text still buffered joins the held file and is replayed in
  // order.
  std::fflush(stderr);
  dup2(saved_, 2);
  char buf[4096];
  if (lseek(held_, 0, SEEK_SET) == 0) {
    for (;;) {
      ssize_t n = ::read(held_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      if (!write_all(2, buf, static_cast<size_t>(n))) break;
    }
  }
  ::close(held_);
  ::close(saved_);
}

}  // namespace host
