// Scratch directories and whole-file helpers for the tests of this folder,
// on the shared ones in tests/support.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/support/scratch_dir.h"

namespace shelltest {

// A fresh directory under $TMPDIR (or /tmp), removed with its contents.
class ScratchDir : public testsupport::ScratchDir {
 public:
  ScratchDir() : testsupport::ScratchDir("qlxshell") {}
};

using testsupport::InDir;

inline void WriteFile(const std::string &path, const std::string &data) { testsupport::write_file(path, data); }
inline std::string ReadFile(const std::string &path) { return testsupport::read_file(path); }

// The uid and gid of the unprivileged user the permission tests run as.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// Run `f` as an unprivileged user (in a child process when we are root, so
// that file permissions apply); its result comes back as the exit status.
template <typename F>
int AsUnprivileged(F f) {
  if (geteuid() != 0) return f();
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(kNogroup) != 0 || setuid(kNobody) != 0) _exit(255);
    _exit(f() & 0xFF);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace shelltest
