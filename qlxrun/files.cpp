// File reading and report writing on plain POSIX calls.
#include "qlxrun/files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qlxrun {

namespace {

// Reads a regular file up to a size limit, and replaces a file by filling a temporary one and
// renaming it over the target. Both hold their descriptor in an Fd, so early returns close it too.
// Failures come back as a status or reason text, not as exceptions of their own.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

}  // namespace

bool write_all(int fd, const char *data, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

FileText read_text_file(const std::string &path, size_t limit) {
  FileText out;
  // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; the fstat check then
  // refuses it.
  const Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) {
    out.status = errno == ENOENT ? ReadStatus::missing : ReadStatus::refused;
    out.reason = errno == ENOENT ? "no such file" : std::strerror(errno);
    return out;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    out.status = ReadStatus::refused;
    out.reason = "not a regular file";
    return out;
  }
  char buf[65536];
  // Running on at exactly `limit` bytes tells a file that just fits from a longer one.
  while (out.data.size() <= limit) {
    const ssize_t r = ::read(fd.get(), buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      out.status = ReadStatus::refused;
      out.reason = std::strerror(errno);
      return out;
    }
    if (r == 0) break;
    out.data.append(buf, static_cast<size_t>(r));
  }
  if (out.data.size() > limit) {
    out.data.resize(limit);
    out.status = ReadStatus::too_large;
  }
  return out;
}

std::string replace_text_file(const std::string &path, const std::string &data) {
  const size_t slash = path.rfind('/');
  // The temporary file sits in the target's directory, so the rename stays within one file system.
  std::string temp = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ".qlxrun-XXXXXX";
  Fd fd(::mkstemp(temp.data()));
  if (fd.get() < 0) return std::strerror(errno);
  // umask can only be read by setting it. mkstemp creates the file as 0600; a mask of 022 makes it
  // 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd.get(), 0666 & ~mask);
  const bool written = write_all(fd.get(), data.data(), data.size());
  const int err = errno;
  // release() gives up ownership before the close, so the destructor doesn't close the descriptor
  // again.
  if (!written || ::close(fd.release()) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
    const std::string reason = std::strerror(written ? errno : err);
    ::unlink(temp.c_str());
    return reason;
  }
  return {};
}

}  // namespace qlxrun
