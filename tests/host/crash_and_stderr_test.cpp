// Giving the terminal back on a crash and holding standard error, each in a
// child process that owns a pseudo-terminal as its "terminal" and standard
// error, so the parent can read what reached the terminal and in what order.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <pty.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "host/crash_restore.h"
#include "host/stderr_hold.h"
#include "host/warnings.h"

namespace {

struct Pty {
  int master = -1, slave = -1;
  Pty() {
    termios raw{};
    cfmakeraw(&raw);
    EXPECT_EQ(openpty(&master, &slave, nullptr, &raw, nullptr), 0);
  }
  ~Pty() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  // Everything the child wrote, once every writer has closed the slave.
  std::string drain() {
    close(slave);
    slave = -1;
    std::string out;
    char buf[512];
    for (;;) {
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;  // EIO once the last slave descriptor is gone
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }
};

void no_core_dump() {
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

TEST(CrashRestore, ACrashSignalWritesTheResetAndPutsTheTerminalSettingsBack) {
  for (int signo : {SIGSEGV, SIGABRT}) {
    Pty pty;
    termios saved{};
    ASSERT_EQ(tcgetattr(pty.slave, &saved), 0);
    saved.c_lflag |= ICANON | ECHO | ISIG;  // the "shell" settings
    saved.c_iflag |= ICRNL;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      no_core_dump();
      close(pty.master);
      host::install_crash_handlers();
      termios taken = saved;
      cfmakeraw(&taken);
      tcsetattr(pty.slave, TCSANOW, &taken);
      const char reset[] = "<reset>";
      host::crash_restore_arm_terminal(pty.slave, saved, reset, sizeof reset - 1);
      raise(signo);
      _exit(0);  // not reached: the signal ends the child
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Without a sanitizer the signal's own default action ends the child; a
    // sanitizer's handler, called after ours, ends it with its own code, or
    // with SIGABRT where it is told to abort on error.
    EXPECT_TRUE((WIFSIGNALED(status) && (WTERMSIG(status) == signo || WTERMSIG(status) == SIGABRT)) ||
                (WIFEXITED(status) && WEXITSTATUS(status) != 0))
        << "signal " << signo << " status " << status;
    termios now{};
    ASSERT_EQ(tcgetattr(pty.slave, &now), 0);
    EXPECT_EQ(now.c_lflag & (ICANON | ECHO | ISIG), saved.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_EQ(now.c_iflag & ICRNL, saved.c_iflag & ICRNL);
    EXPECT_NE(pty.drain().find("<reset>"), std::string::npos) << "signal " << signo;
  }
}

volatile bool g_go_deeper = true;

[[gnu::noinline]] int overflow_the_stack(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (g_go_deeper) return overflow_the_stack(depth + 1) + frame[0];
  return frame[0];
}

// A runaway recursion faults with no stack left to run a handler on; the
// terminal must come back all the same.
TEST(CrashRestore, AStackOverflowStillGivesTheTerminalBack) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer runs signal handlers its own way";
#endif
  Pty pty;
  termios saved{};
  ASSERT_EQ(tcgetattr(pty.slave, &saved), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    no_core_dump();
    close(pty.master);
    host::install_crash_handlers();
    host::crash_restore_arm_terminal(pty.slave, saved, "<reset>", 7);
    overflow_the_stack(0);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(pty.drain().find("<reset>"), std::string::npos);
}

TEST(CrashRestore, NothingIsWrittenWhileNotArmed) {
  Pty pty;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pty.master);
    termios t{};
    tcgetattr(pty.slave, &t);
    host::crash_restore_arm_terminal(pty.slave, t, "<reset>", 7);
    host::crash_restore_disarm_terminal();
    host::crash_restore_run();
    (void)!write(pty.slave, "<end>", 5);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(pty.drain(), "<end>");
}

// The child's standard error is the terminal.  While held, what goes to
// descriptor 2 waits; a direct write to the terminal (as the screen would
// be) passes it; on release the held text follows.
TEST(StderrHold, HeldTextComesAfterTheScreenIsGivenBack) {
  Pty pty;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pty.master);
    dup2(pty.slave, 2);
    {
      host::StderrHold hold;
      (void)!write(2, "<held>", 6);
      (void)!write(pty.slave, "<screen>", 8);
    }
    (void)!write(2, "<after>", 7);
    close(2);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(pty.drain(), "<screen><held><after>");
}

TEST(StderrHold, ACrashWhileHeldStillShowsTheHeldText) {
  Pty pty;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    no_core_dump();
    close(pty.master);
    dup2(pty.slave, 2);
    host::install_crash_handlers();
    host::StderrHold hold;
    (void)!write(2, "<held>", 6);
    raise(SIGABRT);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_NE(pty.drain().find("<held>"), std::string::npos);
}

// A warning that came while the screen was taken is held in memory, not on
// descriptor 2; a crash must still show it once the terminal is back.
TEST(StderrHold, ACrashWhileTheScreenIsTakenStillShowsTheHeldWarnings) {
  Pty pty;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    no_core_dump();
    close(pty.master);
    dup2(pty.slave, 2);
    host::install_crash_handlers();
    host::warnings_screen_taken(true);
    host::StderrHold hold;
    host::warn("<warned while taken>");
    raise(SIGABRT);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  const std::string out = pty.drain();
  EXPECT_NE(out.find("<warned while taken>"), std::string::npos) << out;
}

TEST(StderrHold, AStandardErrorThatIsNoTerminalIsLeftAlone) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(p[0]);
    dup2(p[1], 2);
    close(p[1]);
    host::StderrHold hold;
    (void)!write(2, "<direct>", 8);
    _exit(0);  // the hold is never released: only a direct write arrives
  }
  close(p[1]);
  std::string out;
  char buf[64];
  for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(p[0]);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(out, "<direct>");
}

}  // namespace
