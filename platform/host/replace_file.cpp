// pc::replace_file on Linux: the new contents go to a temporary file made
// with mkstemp in the directory of the target (so the final rename stays on
// one file system and is atomic), given the old file's owner, group and mode,
// written in full, flushed to the disk and closed with every result checked,
// then renamed over the target; finally the directory is flushed so the
// rename itself survives a crash.  Any failure before the rename removes the
// temporary file and leaves the old file as it was.
//
// A rename needs only the directory's permission, so the file's own is
// checked first: a file the user may not write (or read) is refused, and so
// is anything but a regular file.  Root passes these checks, as it passes
// every permission check.  Links are followed by the rules of
// file_paths.h (shared directories, owners, no file created through
// another user's link); a link they refuse is refused like a file the user
// may not write.
//
// With a backup name, the old name itself (the file, or the link, as it
// is) becomes the backup and the new file takes the name: nothing of the
// old file is read or copied, so it keeps its owner, group and mode, and a
// link stays a link.  The backup is made a second name of the old one (a
// hard link, even of a link) and the new file renamed over the name, so
// the name never goes missing; where hard links cannot be made the old
// name is renamed to the backup just before the new file takes its place.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "host/fd_io.h"
#include "host/file_paths.h"
#include "pc/dosfile.h"

namespace {

using host::dir_name;

// The process's file creation mask, read without changing it (umask() can
// only be read by setting it, which would race with other threads).
mode_t current_umask() {
  mode_t mask = 022;
  if (FILE *f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      unsigned value;
      if (std::sscanf(line, "Umask: %o", &value) == 1) {
        mask = static_cast<mode_t>(value & 0777);
        break;
      }
    }
    std::fclose(f);
  }
  return mask;
}

// The temporary file, removed unless it was renamed into place.
class TempFile {
 public:
  explicit TempFile(const std::string &target) : name_(host::temp_template(target)) {
    fd_ = mkostemp(name_.data(), O_CLOEXEC);
    if (fd_ < 0) name_.clear();
  }
  ~TempFile() {
    if (fd_ >= 0) close(fd_);
    if (!name_.empty()) unlink(name_.c_str());
  }
  TempFile(const TempFile &) = delete;
  TempFile &operator=(const TempFile &) = delete;

  int fd() const { return fd_; }
  const std::string &name() const { return name_; }
  bool close_checked() {
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }
  void renamed() { name_.clear(); }

 private:
  std::string name_;
  int fd_ = -1;
};

// Whether an existing file may be replaced by this user.
bool replaceable(const std::string &target, const struct stat &st) {
  if (!S_ISREG(st.st_mode)) return false;  // a directory, a device, a FIFO: not ours to replace
  return faccessat(AT_FDCWD, target.c_str(), R_OK | W_OK, AT_EACCESS) == 0;
}

// The temporary file takes the old file's owner and group (before the mode:
// a change of owner clears the set-id bits).
bool take_owner(int fd, const struct stat &old) {
  struct stat now;
  if (fstat(fd, &now) != 0) return false;
  if (now.st_uid == old.st_uid && now.st_gid == old.st_gid) return true;
  return fchown(fd, old.st_uid, old.st_gid) == 0;
}

// The old name `path` as `backup` too (an older backup replaced).  Sets
// *renamed when it could only be renamed, so `path` is missing until the
// new file takes its place.
bool set_aside(const std::string &path, const std::string &backup, bool *renamed) {
  *renamed = false;
  if (unlink(backup.c_str()) != 0 && errno != ENOENT) return false;
  if (linkat(AT_FDCWD, path.c_str(), AT_FDCWD, backup.c_str(), 0) == 0) return true;
  if (errno != EPERM && errno != EXDEV && errno != EMLINK && errno != EOPNOTSUPP) return false;
  if (rename(path.c_str(), backup.c_str()) != 0) return false;
  *renamed = true;
  return true;
}

// Undoes SetAside after the new file could not take the name.
void put_back(const std::string &path, const std::string &backup, bool renamed) {
  if (renamed) {
    rename(backup.c_str(), path.c_str());
  } else {
    unlink(backup.c_str());
  }
}

}  // namespace

namespace host {

namespace {

// The failure of the step just taken, by its errno; a name or a file
// refused without asking the system counts as not permitted.
Fault failed() { return Fault::from_errno(errno != 0 ? errno : EPERM); }

}  // namespace

Fault replace_whole(const char *path, const void *data, size_t size, const ReplaceHow &how) {
  errno = 0;
  if (path == nullptr || *path == '\0' || (data == nullptr && size != 0)) return failed();
  const Result<std::string> resolved = resolve_links(path, LinkRule::kSave);
  if (!resolved.ok()) return failed();  // its errno, as the steps below
  const std::string &target = resolved.value();

  struct stat old;
  const bool exists = stat(target.c_str(), &old) == 0;
  if (exists && !replaceable(target, old)) return failed();
  const mode_t mode = how.mode >= 0 ? static_cast<mode_t>(how.mode)
                      : exists      ? (old.st_mode & 07777)
                                    : (0666 & ~current_umask());

  // With a backup the new file takes the name itself, else the file the
  // name leads to.
  const bool keep = how.backup != nullptr && exists;
  const std::string dest = keep ? std::string(path) : target;
  TempFile tmp(dest);
  if (tmp.fd() < 0) return failed();
  if (exists && !take_owner(tmp.fd(), old)) return failed();
  if (fchmod(tmp.fd(), mode) != 0) return failed();
  if (!write_all(tmp.fd(), data, size)) return failed();
  if (how.durable && fsync(tmp.fd()) != 0) return failed();
  if (!tmp.close_checked()) return failed();
  bool renamed = false;
  if (keep && !set_aside(dest, how.backup, &renamed)) return failed();
  if (rename(tmp.name().c_str(), dest.c_str()) != 0) {
    if (keep) put_back(dest, how.backup, renamed);
    return failed();
  }
  tmp.renamed();
  if (!how.durable) return {};

  // The rename is done and the contents are in place; flushing the directory
  // makes it survive a power loss.  File systems that cannot flush a
  // directory (EINVAL) already order it, so that is no failure either way.
  const int dir = open(dir_name(dest).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return {};
}

}  // namespace host

namespace pc {

bool replace_file(const char *path, const void *data, size_t size) {
  return !host::replace_whole(path, data, size, host::ReplaceHow{});
}

bool replace_file_keeping(const char *path, const char *backup, const void *data, size_t size) {
  if (backup == nullptr || *backup == '\0') return false;
  host::ReplaceHow how;
  how.backup = backup;
  return !host::replace_whole(path, data, size, how);
}

}  // namespace pc
