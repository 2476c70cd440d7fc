// Job control in the signal thread, with a terminal that reports what it is
// asked over a pipe: a stop signal suspends it, stops the process with that
// very signal and resumes it once the process is continued; a break sent to
// the stopped process wins (no resume, 128 + its number); a SIGCONT that
// finds the terminal undisturbed changes nothing, a disturbed one is given
// back and taken again; an orphaned process group is not stopped.
//
// The process under test runs as a job: a child in a process group of its
// own, whose parent (the test) watches it with waitpid(WUNTRACED) and
// continues it, as a shell does.
#include "host/job_control.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "host/signal_thread.h"
#include "tests/support/test_machine.h"

namespace {

class ReportingTerminal : public host::JobTerminal {
 public:
  ReportingTerminal(int fd, bool disturbed) : fd_(fd), disturbed_(disturbed) {}
  void suspend() override { say('S'); }
  void resume(const std::function<bool()> &) override { say('R'); }
  bool disturbed() override { return disturbed_; }
  void say(char c) const {
    if (write(fd_, &c, 1) != 1) std::_Exit(5);
  }

 private:
  int fd_;
  bool disturbed_;
};

constexpr int kLimitMs = 10000;

struct Job {
  pid_t pid = -1;
  int reports = -1;  // what the child's terminal was asked, one letter each

  Job(pid_t p, int fd) : pid(p), reports(fd) {}
  Job(Job &&other) noexcept : pid(other.pid), reports(other.reports) { other.reports = -1; }
  Job(const Job &) = delete;
  Job &operator=(const Job &) = delete;
  ~Job() {
    if (reports >= 0) close(reports);
  }

  // Next letter from the child; 0 when it has closed the pipe, '?' when
  // nothing came within 10 seconds (the child is killed then).
  char next() const {
    pollfd p{reports, POLLIN, 0};
    int ready;
    do {
      ready = poll(&p, 1, kLimitMs);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) {
      kill(pid, SIGKILL);
      ADD_FAILURE() << "no report from the child within " << kLimitMs << " ms";
      return '?';
    }
    char c = 0;
    ssize_t n;
    do {
      n = read(reports, &c, 1);
    } while (n < 0 && errno == EINTR);
    return n == 1 ? c : 0;
  }
  // What the child reports until it ends.
  std::string rest() const {
    std::string all;
    for (char c; (c = next()) != 0 && c != '?';) all += c;
    return all;
  }
  // The next change of the child's state (stopped or ended); after 10
  // seconds without one the child is killed, which ends the wait.
  int wait() const {
    for (int waited = 0;; waited += 5) {
      int status = 0;
      const pid_t got = waitpid(pid, &status, WUNTRACED | WNOHANG);
      if (got == pid) return status;
      if (got < 0 && errno != EINTR) return -1;
      if (waited == kLimitMs) {
        ADD_FAILURE() << "the child neither stopped nor ended within " << kLimitMs << " ms";
        kill(pid, SIGKILL);
      }
      usleep(5000);
    }
  }
};

// The child: a machine whose program waits until a break ends it, and the
// signal thread over a reporting terminal ('W' for a resize, 'G' once ready).
Job start_job(bool own_group, bool orphaned, bool disturbed) {
  int fds[2];
  if (pipe(fds) != 0) return Job(-1, -1);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (own_group) setpgid(0, 0);
    if (orphaned) setsid();
    host::block_host_signals();
    ReportingTerminal terminal(fds[1], disturbed);
    int code = 0;
    {
      pc::TestMachine machine;
      host::SignalThread signals(
          machine, [&] { terminal.say('W'); }, &terminal);
      terminal.say('G');
      // The parent's signals feed the program from outside: its idle waits
      // wait for them in real time (without the feed the fake clock ran an
      // hour of idle waits while a loaded parent had not yet signalled, and
      // the test machine aborted the child).
      pc::TestMachine::Feed feed(machine);
      code = host::run_entry(machine, [&]() -> int {
        for (;;) machine.wait_for_event(10);
      });
    }
    std::_Exit(code);
  }
  close(fds[1]);
  if (own_group && pid > 0) setpgid(pid, pid);  // as a shell does, against the race
  Job job(pid, fds[0]);
  EXPECT_EQ(job.next(), 'G');
  return job;
}

void expect_ended_with(int status, int code) {
  ASSERT_TRUE(WIFEXITED(status)) << "status " << std::hex << status;
  EXPECT_EQ(WEXITSTATUS(status), code);
}

TEST(JobControl, AStopSignalSuspendsStopsWithItselfAndResumesOnContinue) {
  for (int signo : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    SCOPED_TRACE(strsignal(signo));
    Job job = start_job(true, false, false);
    ASSERT_GT(job.pid, 0);
    kill(job.pid, signo);
    int status = job.wait();
    ASSERT_TRUE(WIFSTOPPED(status)) << "status " << std::hex << status;
    EXPECT_EQ(WSTOPSIG(status), signo);
    EXPECT_EQ(job.next(), 'S');  // given back before the stop
    kill(job.pid, SIGCONT);
    EXPECT_EQ(job.next(), 'R');  // taken again once continued
    kill(job.pid, SIGTERM);
    status = job.wait();
    expect_ended_with(status, 128 + SIGTERM);
    EXPECT_EQ(job.rest(), "");
  }
}

TEST(JobControl, ABreakSentToTheStoppedJobEndsItWithoutTakingTheTerminalAgain) {
  for (int signo : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signo));
    Job job = start_job(true, false, false);
    ASSERT_GT(job.pid, 0);
    kill(job.pid, SIGTSTP);
    int status = job.wait();
    ASSERT_TRUE(WIFSTOPPED(status)) << "status " << std::hex << status;
    kill(job.pid, signo);
    kill(job.pid, SIGCONT);  // as bash's kill adds for a stopped job
    status = job.wait();
    expect_ended_with(status, 128 + signo);
    EXPECT_EQ(job.rest(), "S");  // suspended once, never resumed
  }
}

TEST(JobControl, AContinueTakesTheTerminalAgainOnlyWhenItWasDisturbed) {
  for (bool disturbed : {false, true}) {
    SCOPED_TRACE(disturbed ? "disturbed" : "as left");
    Job job = start_job(true, false, disturbed);
    ASSERT_GT(job.pid, 0);
    kill(job.pid, SIGSTOP);
    int status = job.wait();
    ASSERT_TRUE(WIFSTOPPED(status)) << "status " << std::hex << status;
    kill(job.pid, SIGCONT);
    kill(job.pid, SIGWINCH);  // read after the SIGCONT: its report marks the end
    std::string seen;
    for (char c; (c = job.next()) != 'W' && c != 0 && c != '?';) seen += c;
    EXPECT_EQ(seen, disturbed ? "SR" : "");
    kill(job.pid, SIGTERM);
    expect_ended_with(job.wait(), 128 + SIGTERM);
  }
}

TEST(JobControl, AnOrphanedProcessGroupIsNotStopped) {
  // A session of its own: no shell of its session could continue it.
  Job job = start_job(false, true, false);
  ASSERT_GT(job.pid, 0);
  kill(job.pid, SIGTSTP);
  kill(job.pid, SIGWINCH);
  EXPECT_EQ(job.next(), 'W');  // the stop signal was taken, nothing suspended
  kill(job.pid, SIGTERM);
  const int status = job.wait();
  if (WIFSTOPPED(status)) kill(job.pid, SIGKILL);
  expect_ended_with(status, 128 + SIGTERM);
  EXPECT_EQ(job.rest(), "");
}

TEST(JobControl, StopSignalsAreTheThreeOfJobControl) {
  EXPECT_TRUE(host::is_stop_signal(SIGTSTP));
  EXPECT_TRUE(host::is_stop_signal(SIGTTIN));
  EXPECT_TRUE(host::is_stop_signal(SIGTTOU));
  EXPECT_FALSE(host::is_stop_signal(SIGSTOP));  // cannot be taken
  EXPECT_FALSE(host::is_stop_signal(SIGCONT));
  EXPECT_FALSE(host::is_stop_signal(SIGTERM));
}

TEST(JobControl, ADescriptorThatIsNoTerminalCountsAsTheForeground) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_TRUE(host::in_foreground(fds[0]));
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
