// pc::read_regular_file on Linux.  The file is opened with O_NONBLOCK, so a
// FIFO without a writer or a device never holds the program up, and fstat
// decides before the first read whether it is a regular file at all; a
// device such as /dev/zero or /dev/urandom would otherwise read forever.
// Links are followed by the rule of shared directories (file_paths.h): a
// link another user planted in /tmp is refused like a file that cannot be
// read, and the file it names is opened without following a link again.
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "host/file_paths.h"
#include "pc/dosfile.h"

namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

namespace pc {

ReadResult read_regular_file(const char *path, size_t limit, std::string &out) {
  out.clear();
  if (path == nullptr || *path == '\0') return ReadResult::kMissing;
  const host::Result<std::string> resolved = host::resolve_links(path, host::LinkRule::kOpen);
  if (!resolved.ok()) return ReadResult::kRefused;
  const std::string &target = resolved.value();
  Fd fd(open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return (errno == ENOENT || errno == ENOTDIR) ? ReadResult::kMissing : ReadResult::kRefused;
  struct stat st;
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return ReadResult::kRefused;

  // One byte past the limit tells a file that has more.
  const size_t want = limit + 1;
  out.resize(std::min<size_t>(want, st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 4096));
  size_t have = 0;
  for (;;) {
    if (have == out.size()) {
      if (out.size() >= want) break;
      out.resize(std::min(want, out.size() * 2));
    }
    const ssize_t n = read(fd.get(), out.data() + have, out.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      out.clear();
      return ReadResult::kRefused;
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  out.resize(have);
  if (have > limit) {
    out.resize(limit);
    return ReadResult::kTooLarge;
  }
  return ReadResult::kOk;
}

}  // namespace pc
