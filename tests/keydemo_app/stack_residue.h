// What a flow leaves of a secret on the main flow's stack.  A break unwinds
// the flow out of its wait; the frames it leaves are dead but their bytes
// stay until something else runs there, so a buffer that no wiper cleared
// is still readable there.  The flow runs in break_in; the test takes the
// span of the flow's frames while it waits (from a hook that runs deep
// inside the wait), checks the secret is there then (so the scan really
// sees the flow's storage), breaks, and checks nothing of it is left.
//
// The flow runs a good stretch of stack below the frame that catches the
// break: what runs there after the catch (the run time's catch, the lazy
// binding of a first call, which saves the vector registers on the stack,
// the scan itself) stays clear of the flow's frames, and only those are
// scanned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "pc/dos.h"

namespace stack_residue {

struct Span {
  const volatile unsigned char *low = nullptr;   // deep inside the waiting flow
  const volatile unsigned char *high = nullptr;  // above the flow's first frame
};

namespace detail {

inline const volatile unsigned char *flow_top = nullptr;

[[gnu::noinline]] inline void deeper(const std::function<void()> &flow) {
  volatile unsigned char pad[4096];
  pad[0] = 0;
  flow_top = pad;
  flow();
  pad[sizeof pad - 1] = 0;
}

}  // namespace detail

// The span of the running flow's frames below the caller (a hook inside
// the flow's wait).
[[gnu::noinline]] inline Span span_here() {
  Span s;
  s.low = static_cast<const volatile unsigned char *>(__builtin_frame_address(0));
  s.high = detail::flow_top;
  return s;
}

// Whether the `n` bytes at `pattern` (kept off the stack: a global or the
// heap) occur anywhere in the span.  The stack holds the redzones the
// sanitizers poison between locals, and dead frames: read byte by byte
// without their checks.
// (GNU attribute syntax: GCC and Clang both take no_sanitize spelt so.)
__attribute__((noinline, no_sanitize("address", "thread"))) inline bool holds(const Span &s,
                                                                              const unsigned char *pattern, size_t n) {
  if (!s.low || !s.high || s.high <= s.low || n == 0) return false;
  const size_t len = static_cast<size_t>(s.high - s.low);
  for (size_t i = 0; i + n <= len; ++i) {
    size_t k = 0;
    while (k < n && s.low[i + k] == pattern[k]) ++k;
    if (k == n) return true;
  }
  return false;
}

// Runs `flow`; the signal of the break that unwound it, or 0.
[[gnu::noinline]] inline int break_in(const std::function<void()> &flow) {
  try {
    detail::deeper(flow);
  } catch (const pc::Break &b) {
    return b.signo;
  }
  return 0;
}

}  // namespace stack_residue
