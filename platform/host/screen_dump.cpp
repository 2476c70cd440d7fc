#include "host/screen_dump.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <sys/stat.h>

#include "host/fd_io.h"
#include "host/file_paths.h"
#include "host/warnings.h"

namespace host {

DumpBytes encode_dump(const pc::Screen &screen) {
  DumpBytes out{};
  size_t i = 0;
  for (int r = 0; r < pc::kRows; ++r)
    for (int c = 0; c < pc::kCols; ++c) {
      out[i++] = screen.cells[r][c].ch;
      out[i++] = screen.cells[r][c].attr;
    }
  out[i++] = static_cast<uint8_t>(screen.cursor_row);
  out[i++] = static_cast<uint8_t>(screen.cursor_col);
  out[i++] = screen.cursor_visible ? 1 : 0;
  out[i++] = screen.blink ? 1 : 0;
  return out;
}

// The program may change its working directory later (the file pick dialog
// walks the tree), so a relative name is fixed to the directory it was
// named in.
ScreenDump::ScreenDump(std::string path) : path_(AbsolutePath(path)) {}

bool ScreenDump::write(const pc::Screen &screen) { return write_bytes(encode_dump(screen)); }

bool ScreenDump::write_bytes(const DumpBytes &bytes) {
  if (have_last_ && bytes == last_) return true;
  if (!replace_file(bytes)) return false;
  last_ = bytes;
  have_last_ = true;
  return true;
}

bool ScreenDump::replace_file(const DumpBytes &bytes) {
  std::string tmpl = path_ + ".XXXXXX";
  int fd = mkstemp(tmpl.data());
  if (fd < 0) {
    if (!warned_) {
      warned_ = true;
      warn("QLX_VIDEO: cannot write " + path_ + ": " + std::strerror(errno));
    }
    return false;
  }
  // Owner only, as mkstemp made it: the dump holds what the screen shows,
  // passwords typed into a form included.
  fchmod(fd, 0600);
  bool ok = write_all(fd, bytes.data(), bytes.size());
  if (::close(fd) != 0) ok = false;
  if (ok && std::rename(tmpl.c_str(), path_.c_str()) != 0) ok = false;
  if (!ok) {
    int err = errno;
    ::unlink(tmpl.c_str());
    if (!warned_) {
      warned_ = true;
      warn("QLX_VIDEO: cannot write " + path_ + ": " + std::strerror(err));
    }
  }
  return ok;
}

}  // namespace host
