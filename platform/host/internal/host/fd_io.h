// Descriptor helpers the host modules share: writing a whole buffer out, and
// the eventfd a thread polls so that another can wake it (to stop, or to look
// at something new).
//
// Everything here is a thin loop over one system call, with no allocation and
// no lock, so the crash and signal paths may use it as freely as the rest.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace host {

// Write all `n` bytes at `p` to `fd`.  An interrupted write (EINTR) is made
// again and a short one goes on with the rest.  False when a write fails
// (errno says why) or takes nothing (errno is then EIO); what went out before
// that stays written.
//
// For a blocking descriptor (a terminal, stderr, a file): on a non-blocking
// one EAGAIN counts as a failure.  The serial wires write their non-blocking
// descriptors with loops of their own, which wait for room with poll().
//
// Async-signal-safe: write(2) alone.  It may change errno, which a signal
// handler saves and puts back around it.
inline bool write_all(int fd, const void *p, size_t n) {
  const char *at = static_cast<const char *>(p);
  while (n > 0) {
    const ssize_t w = ::write(fd, at, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (w == 0) {
      errno = EIO;
      return false;
    }
    at += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// A wake descriptor: an eventfd, close-on-exec and non-blocking, that the
// thread to be woken polls for POLLIN.  -1 when none can be made.
inline int make_wake_fd() { return ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

// Make the wake descriptor `fd` readable (its count goes up by one); nothing
// for -1.  The count cannot be full in practice, so the result is not looked
// at.  Async-signal-safe.
inline void post_wake(int fd) {
  if (fd < 0) return;
  const uint64_t one = 1;
  const ssize_t n = ::write(fd, &one, sizeof one);
  (void)n;
}

// Take the count of the wake descriptor `fd` back to zero, so that a poll
// waits again; nothing when it was zero already.
inline void drain_wake(int fd) {
  uint64_t count;
  const ssize_t n = ::read(fd, &count, sizeof count);
  (void)n;
}

}  // namespace host
