#include "host/job_control.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

namespace host {
namespace {

// The parent of `pid` from /proc/PID/stat ("PID (NAME) STATE PPID ..."; the
// name may hold blanks and parentheses, so the last ')' ends it); 0 if unknown.
pid_t parent_of(pid_t pid) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buf[512];
  const ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return 0;
  buf[n] = 0;
  const char *end = std::strrchr(buf, ')');
  if (!end) return 0;
  char state = 0;
  int parent = 0;
  if (std::sscanf(end + 1, " %c %d", &state, &parent) != 2) return 0;
  return parent;
}

}  // namespace

bool is_stop_signal(int signo) { return signo == SIGTSTP || signo == SIGTTIN || signo == SIGTTOU; }

void stop_as_job(int signo) {
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signo);
  const timespec now{0, 0};
  while (sigtimedwait(&one, nullptr, &now) == signo) {
  }
  sigset_t before;
  if (pthread_sigmask(SIG_UNBLOCK, &one, &before) != 0) return;
  // Delivered to this thread before raise() returns; the default action
  // stops the whole process there.
  raise(signo);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

bool in_foreground(int tty_fd) {
  const pid_t owner = tcgetpgrp(tty_fd);
  if (owner < 0) return true;
  return owner == getpgrp();
}

bool orphaned_process_group() {
  const pid_t group = getpgrp();
  pid_t pid = getppid();
  for (int depth = 0; depth < 64 && pid > 1; ++depth) {
    const pid_t its_group = getpgid(pid);
    if (its_group < 0) return true;
    if (its_group != group) return getsid(pid) != getsid(0);
    pid = parent_of(pid);
  }
  return true;
}

bool wait_for_foreground(int tty_fd, const std::function<bool()> &give_up) {
  while (!in_foreground(tty_fd)) {
    if ((give_up && give_up()) || orphaned_process_group()) return false;
    stop_as_job(SIGTTOU);
  }
  return true;
}

}  // namespace host
