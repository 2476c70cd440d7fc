#include "host/screen_dump.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <sys/stat.h>
#include <vector>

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

namespace {

// The program may change its working directory later (the file pick dialog
// walks the tree), so a relative name is fixed to the directory it was
// named in.
std::string absolute(const std::string &path) {
  if (path.empty() || path[0] == '/') return path;
  std::vector<char> buf(4096);
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return path;
    buf.resize(buf.size() * 2);
  }
  std::string full(buf.data());
  full += '/';
  full += path;
  return full;
}

}  // namespace

ScreenDump::ScreenDump(std::string path) : path_(absolute(path)) {}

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
  size_t done = 0;
  bool ok = true;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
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
