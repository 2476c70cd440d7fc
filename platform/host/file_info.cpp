// pc::file_identity and pc::make_file_if_absent on Linux.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pc/dosfile.h"

namespace pc {

bool file_identity(const char *path, FileId &id) {
  struct stat st;
  // stat follows links, so the identity is that of the link's target; on failure id is left
  // untouched.
  if (path == nullptr || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.size = st.st_size;
  id.mtime_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return true;
}

bool make_file_if_absent(const char *path, bool *created) {
  *created = false;
  if (path == nullptr || *path == '\0') return false;
  struct stat st;
  // lstat does not follow links, so a dangling link counts as present.
  if (lstat(path, &st) == 0) return !S_ISDIR(st.st_mode);  // a directory is never a file name
  // O_EXCL fails if the name appeared after the lstat, so created is true only for a file this
  // call made.
  const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  *created = true;
  return close(fd) == 0;
}

}  // namespace pc
