/*
 * Passes a warning to warn() where host/warnings.h exists, otherwise prints it as a line on
 * standard error.
 */
#include "host/host_warn.h"

#if __has_include("host/warnings.h")
#include "host/warnings.h"
#define QLX_HOST_WARNINGS 1
#else
#include <cstdio>
#endif

namespace host {

void host_warn(const std::string &message) {
#ifdef QLX_HOST_WARNINGS
  warn(message);
#else
  std::fprintf(stderr, "%s\n", message.c_str());
#endif
}

}  // namespace host
