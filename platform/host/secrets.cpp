// pc/secrets.h on Linux.
#include "pc/secrets.h"

#include "host/fault.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pc {

namespace {

std::string home_directory() {
  const char *home = std::getenv("HOME");
  if (home && *home) return home;
  char buf[4096];
  passwd pw{};
  passwd *found = nullptr;
  if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir) {
    return found->pw_dir;
  }
  return {};
}

std::string mode_text(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

}  // namespace

std::string user_setting_path(const char *env_name, const char *relative) {
  if (env_name) {
    const char *named = std::getenv(env_name);
    if (named && *named) return named;
  }
  const char *xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/" + relative;
  const std::string home = home_directory();
  if (home.empty()) return {};
  return home + "/.config/" + relative;
}

namespace {

using host::Fault;

// The file read whole, as read_private_file says; its size, or why it is refused.
host::Result<size_t> read_private(const std::string &path, char *buffer, size_t capacity) {
  // Anything but a regular file is refused before it is opened: opening a
  // device has effects of its own (a terminal, a serial port, a tape).  The
  // same check on the open descriptor below catches a file swapped in
  // between.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return Fault(errno == ENOENT ? std::string("missing") : std::string("cannot examine: ") + std::strerror(errno));
  }
  if (!S_ISREG(st.st_mode)) {
    return Fault("not a regular file");
  }
  // O_NONBLOCK: a FIFO swapped into the file's place must not hang the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    return Fault(errno == ENOENT ? std::string("missing") : std::string("cannot open: ") + std::strerror(errno));
  }
  Fault fault;
  if (::fstat(fd, &st) != 0) {
    fault = Fault(std::string("cannot examine: ") + std::strerror(errno));
  } else if (!S_ISREG(st.st_mode)) {
    fault = Fault("not a regular file");
  } else if (st.st_uid != ::geteuid()) {
    // Whoever owns the file can change its keys, or its mode, at any time.
    fault = Fault("owned by another user (uid " + std::to_string(st.st_uid) + ", not " + std::to_string(::geteuid()) +
                  "; it must belong to the user running the program)");
  } else if (st.st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH)) {
    fault = Fault("readable or writable by group or others (mode " + mode_text(st.st_mode) +
                  "; make it 0600 with chmod 600)");
  }
  size_t have = 0;
  while (!fault) {
    if (have == capacity) {
      char extra;
      ssize_t n;
      do n = ::read(fd, &extra, 1);
      while (n < 0 && errno == EINTR);
      if (n != 0) {
        fault = Fault(n > 0 ? "larger than " + std::to_string(capacity) + " bytes"
                            : std::string("cannot read: ") + std::strerror(errno));
      }
      break;
    }
    const ssize_t n = ::read(fd, buffer + have, capacity - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      fault = Fault(std::string("cannot read: ") + std::strerror(errno));
      break;
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  ::close(fd);
  if (fault) {
    wipe_secret(buffer, have);
    return fault;
  }
  return have;
}

}  // namespace

bool read_private_file(const std::string &path, char *buffer, size_t capacity, size_t *size, std::string *fault) {
  *size = 0;
  const host::Result<size_t> read = read_private(path, buffer, capacity);
  if (!read.ok()) {
    *fault = read.fault().text();
    return false;
  }
  *size = read.value();
  return true;
}

void random_bytes(void *buffer, size_t size) {
  auto *p = static_cast<unsigned char *>(buffer);
  while (size > 0) {
    const ssize_t n = ::getrandom(p, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::fprintf(stderr, "no random source: %s\n", std::strerror(errno));
      std::abort();
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
}

}  // namespace pc
