#include "host/terminal_presence.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace host {

bool has_controlling_terminal() {
  // O_NOCTTY: a look must never make a terminal ours.
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool has_somewhere_to_draw() {
  const char *video = std::getenv("QLX_VIDEO");
  if (video && *video) return true;
  return has_controlling_terminal();
}

}  // namespace host
