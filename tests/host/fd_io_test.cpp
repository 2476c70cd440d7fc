// The host's descriptor helpers (fd_io.h) and the path made absolute
// (file_paths.h).
#include "host/fd_io.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "host/file_paths.h"

namespace {

// The zero timeout makes poll look without waiting. Testing POLLIN as well matters because poll
// also returns 1 for an error or a hang-up alone.
bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

TEST(WriteAll, WritesMoreThanAPipeHoldsAtOnce) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const int pipe_size = ::fcntl(fds[1], F_GETPIPE_SZ);
  ASSERT_GT(pipe_size, 0);
  // Four times what the pipe holds: the writes come back short until the
  // reader has made room.
  std::string text(static_cast<size_t>(pipe_size) * 4, '\0');
  // A period of 26 makes lost or repeated blocks show: dropping 4096 bytes shifts the letters by
  // 14.
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  std::string got;
  // The reader must be running before write_all starts, or a blocking write would wait for ever on
  // the full pipe.
  std::thread reader([&] {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  });
  EXPECT_TRUE(host::write_all(fds[1], text.data(), text.size()));
  ::close(fds[1]);
  // The join ends only because the write end is closed by now, which makes read return 0; after
  // it, got can be read without a race.
  reader.join();
  ::close(fds[0]);
  EXPECT_EQ(got, text);
}

// Any real write to -1 would fail, so true shows that a zero length counts as success.
TEST(WriteAll, NothingToWriteIsDone) { EXPECT_TRUE(host::write_all(-1, "", 0)); }

TEST(WriteAll, AFailedWriteIsFalseWithErrno) {
  // Cleared first so that a leftover EBADF cannot satisfy the check below.
  errno = 0;
  EXPECT_FALSE(host::write_all(-1, "x", 1));
  EXPECT_EQ(errno, EBADF);
}

TEST(WakeFd, IsReadableFromPostToDrain) {
  const int fd = host::make_wake_fd();
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(readable(fd));
  host::post_wake(fd);
  // Posts do not queue up: one drain takes both.
  host::post_wake(fd);
  EXPECT_TRUE(readable(fd));
  host::drain_wake(fd);
  EXPECT_FALSE(readable(fd));
  host::drain_wake(fd);  // nothing to take: no block, no harm
  EXPECT_FALSE(readable(fd));
  EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  ::close(fd);
}

TEST(WakeFd, PostingToNoDescriptorIsNothing) { host::post_wake(-1); }

TEST(AbsolutePath, PutsTheCurrentDirectoryBeforeARelativeName) {
  char here[PATH_MAX];
  ASSERT_NE(::getcwd(here, sizeof here), nullptr);
  EXPECT_EQ(host::absolute_path("dump.txt"), std::string(here) + "/dump.txt");
  // A slash inside the name does not make it absolute; only a leading one does.
  EXPECT_EQ(host::absolute_path("dev/ttyX"), std::string(here) + "/dev/ttyX");
}

TEST(AbsolutePath, LeavesAnAbsoluteOrEmptyPathAsItIs) {
  EXPECT_EQ(host::absolute_path("/dev/ttyS0"), "/dev/ttyS0");
  EXPECT_EQ(host::absolute_path(""), "");
}

}  // namespace
