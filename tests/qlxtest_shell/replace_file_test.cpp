// pc::replace_file: the new contents replace the file whole, through a
// symbolic link, keeping owner, group and permission bits; what the user may
// not replace is refused; a failure leaves the old file and no temporary
// file; a later start clears away the temporary files of a killed save.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>

#include <csignal>
#include <string>

#include "pc/dosfile.h"
#include "test_files.h"

namespace {

using shelltest::AsUnprivileged;
using shelltest::kNobody;
using shelltest::kNogroup;
using shelltest::ReadFile;
using shelltest::ScratchDir;
using shelltest::WriteFile;

TEST(ReplaceFile, CreatesAndReplacesWhole) {
  ScratchDir dir;
  const std::string f = dir.file("a.ini");
  ASSERT_TRUE(pc::replace_file(f.c_str(), "first", 5));
  EXPECT_EQ(ReadFile(f), "first");
  const std::string big(1 << 20, 'x');  // more than one write's worth
  ASSERT_TRUE(pc::replace_file(f.c_str(), big.data(), big.size()));
  EXPECT_EQ(ReadFile(f), big);
  ASSERT_TRUE(pc::replace_file(f.c_str(), "", 0));
  EXPECT_EQ(ReadFile(f), "");
  EXPECT_EQ(dir.names(), (std::set<std::string>{"a.ini"}));
}

TEST(ReplaceFile, KeepsThePermissionBits) {
  ScratchDir dir;
  const std::string f = dir.file("a.ini");
  WriteFile(f, "old");
  ASSERT_EQ(chmod(f.c_str(), 0640), 0);
  ASSERT_TRUE(pc::replace_file(f.c_str(), "new", 3));
  struct stat st;
  ASSERT_EQ(stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(ReplaceFile, ANewFileGetsTheCreationMask) {
  ScratchDir dir;
  const std::string f = dir.file("a.ini");
  const mode_t old = umask(027);
  const bool ok = pc::replace_file(f.c_str(), "x", 1);
  umask(old);
  ASSERT_TRUE(ok);
  struct stat st;
  ASSERT_EQ(stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(ReplaceFile, ReplacesTheFileALinkNamesAndKeepsTheLink) {
  ScratchDir dir;
  ASSERT_EQ(mkdir(dir.file("real").c_str(), 0755), 0);
  WriteFile(dir.file("real/QLXTest.ini"), "old");
  ASSERT_EQ(symlink("real/QLXTest.ini", dir.file("link.ini").c_str()), 0);
  ASSERT_TRUE(pc::replace_file(dir.file("link.ini").c_str(), "new", 3));
  struct stat st;
  ASSERT_EQ(lstat(dir.file("link.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFile(dir.file("real/QLXTest.ini")), "new");
  EXPECT_EQ(dir.names(), (std::set<std::string>{"real", "link.ini"}));

  // A dangling link: the file it names is created.
  ASSERT_EQ(symlink("real/later.ini", dir.file("later.ini").c_str()), 0);
  ASSERT_TRUE(pc::replace_file(dir.file("later.ini").c_str(), "x", 1));
  EXPECT_EQ(ReadFile(dir.file("real/later.ini")), "x");
}

TEST(ReplaceFile, FailuresLeaveTheOldFileAndNoTemporaryFile) {
  ScratchDir dir;
  ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
  EXPECT_FALSE(pc::replace_file(dir.file("sub").c_str(), "x", 1)) << "a directory";
  EXPECT_FALSE(pc::replace_file(dir.file("none/a.ini").c_str(), "x", 1)) << "no such directory";
  EXPECT_FALSE(pc::replace_file("", "x", 1));
  EXPECT_FALSE(pc::replace_file(nullptr, "x", 1));
  ASSERT_EQ(symlink("loop2", dir.file("loop1").c_str()), 0);
  ASSERT_EQ(symlink("loop1", dir.file("loop2").c_str()), 0);
  EXPECT_FALSE(pc::replace_file(dir.file("loop1").c_str(), "x", 1)) << "a link loop";
  EXPECT_EQ(dir.names(), (std::set<std::string>{"sub", "loop1", "loop2"}));

  if (geteuid() != 0) {
    WriteFile(dir.file("sub/a.ini"), "old");
    ASSERT_EQ(chmod(dir.file("sub").c_str(), 0555), 0);
    EXPECT_FALSE(pc::replace_file(dir.file("sub/a.ini").c_str(), "new", 3)) << "read-only directory";
    ASSERT_EQ(chmod(dir.file("sub").c_str(), 0755), 0);
    EXPECT_EQ(ReadFile(dir.file("sub/a.ini")), "old");
  }
}

// A write that runs out of room (here: past the process's file size limit,
// as on a full disk) fails the replacement and leaves the old file.
TEST(ReplaceFile, AWriteThatRunsOutOfRoomLeavesTheOldFile) {
  ScratchDir dir;
  const std::string f = dir.file("a.ini");
  WriteFile(f, "old contents");
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string big(1000, 'n');
  const bool ok = pc::replace_file(f.c_str(), big.data(), big.size());
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(ok);
  EXPECT_EQ(ReadFile(f), "old contents");
  EXPECT_EQ(dir.names(), (std::set<std::string>{"a.ini"}));
}

mode_t ModeOf(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// An existing file that the user may not write, or may not read, or that is
// no regular file, is refused: contents, kind and mode stay, even though
// the directory would let a rename through.
TEST(ReplaceFile, RefusesWhatTheUserMayNotReplace) {
  ScratchDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);  // the directory allows the rename
  struct Case {
    const char *what;
    const char *name;
    mode_t mode;  // 0: not a plain file made here
  };
  const Case cases[] = {
      {"read-only file", "ro.key", 0444},
      {"unreadable file", "wo.key", 0200},
      {"no rights at all", "none.key", 0000},
  };
  for (const Case &c : cases) {
    const std::string f = dir.file(c.name);
    WriteFile(f, "old");
    ASSERT_EQ(chown(f.c_str(), kNobody, kNogroup) == 0 || geteuid() != 0, true);
    ASSERT_EQ(chmod(f.c_str(), c.mode), 0);
  }
  ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0777), 0);
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0666), 0);
  const int refused = AsUnprivileged([&] {
    int n = 0;
    for (const Case &c : cases) n += !pc::replace_file(dir.file(c.name).c_str(), "new", 3);
    n += !pc::replace_file(dir.file("sub").c_str(), "new", 3);
    n += !pc::replace_file(dir.file("fifo").c_str(), "new", 3);
    n += !pc::replace_file("/dev/null", "new", 3);
    return n;
  });
  EXPECT_EQ(refused, 6);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(chmod(dir.file(c.name).c_str(), 0600), 0);
    EXPECT_EQ(ReadFile(dir.file(c.name)), "old");
  }
  EXPECT_TRUE(S_ISDIR(ModeOf(dir.file("sub"))));
  EXPECT_TRUE(S_ISFIFO(ModeOf(dir.file("fifo"))));
  EXPECT_EQ(dir.names(), (std::set<std::string>{"ro.key", "wo.key", "none.key", "sub", "fifo"}));
}

// As root: a replaced file keeps its owner and group; a link leads a save
// only to a file of the link's own owner.
TEST(ReplaceFile, KeepsOwnerAndGroupAndFollowsLinksOnlyToTheirOwnersFiles) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make files of another user";
  ScratchDir dir;
  const std::string f = dir.file("theirs.ini");
  WriteFile(f, "old");
  ASSERT_EQ(chown(f.c_str(), kNobody, kNogroup), 0);
  ASSERT_EQ(chmod(f.c_str(), 0640), 0);
  ASSERT_TRUE(pc::replace_file(f.c_str(), "new", 3));
  struct stat st;
  ASSERT_EQ(stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, kNogroup);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFile(f), "new");

  // root's link to nobody's file: refused, the file untouched.
  const std::string link = dir.file("link.ini");
  ASSERT_EQ(symlink("theirs.ini", link.c_str()), 0);
  EXPECT_FALSE(pc::replace_file(link.c_str(), "via", 3));
  EXPECT_EQ(ReadFile(f), "new");
  // The same link owned by nobody: followed, the link stays a link.
  ASSERT_EQ(lchown(link.c_str(), kNobody, kNogroup), 0);
  EXPECT_TRUE(pc::replace_file(link.c_str(), "via", 3));
  EXPECT_EQ(ReadFile(f), "via");
  EXPECT_TRUE(S_ISLNK(ModeOf(link)));
  // Every step of a chain counts: root's link to nobody's link.
  ASSERT_EQ(symlink("link.ini", dir.file("chain.ini").c_str()), 0);
  EXPECT_FALSE(pc::replace_file(dir.file("chain.ini").c_str(), "two", 3));
  EXPECT_EQ(ReadFile(f), "via");
  EXPECT_EQ(dir.names(), (std::set<std::string>{"theirs.ini", "link.ini", "chain.ini"}));
}

// The pid of a process that has ended.
pid_t GonePid() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  int status;
  waitpid(pid, &status, 0);
  return pid;
}

TEST(ReplaceFile, StaleTemporaryFilesOfEndedProcessesAreRemoved) {
  ScratchDir dir;
  ASSERT_EQ(mkdir(dir.file("real").c_str(), 0755), 0);
  const std::string gone = std::to_string(GonePid());
  const std::string alive = std::to_string(getppid());
  const std::string names[] = {
      ".qlxtmp-" + gone + "-a1B2c3",   // a killed save: removed
      ".qlxtmp-" + alive + "-a1B2c3",  // a save that may still run: kept
      ".qlxtmp-" + gone + "-a1B2c",    // not the pattern: kept
      ".qlxtmp--a1B2c3",
      "QLXTest.ini",
      ".qlxtmp-" + gone + "-a1B2c3.bak",
  };
  for (const std::string &n : names) WriteFile(dir.file(n), "x");
  WriteFile(dir.file("real/.qlxtmp-" + gone + "-zzzzzz"), "x");
  ASSERT_EQ(symlink("real/QLXTEST.KEY", dir.file("QLXTEST.KEY").c_str()), 0);

  pc::remove_stale_temp_files(dir.file("QLXTest.ini").c_str());
  std::set<std::string> left(std::begin(names) + 1, std::end(names));
  left.insert({"real", "QLXTEST.KEY"});
  EXPECT_EQ(dir.names(), left);
  // Through a link, the directory of the file it names is cleared too.
  pc::remove_stale_temp_files(dir.file("QLXTEST.KEY").c_str());
  EXPECT_FALSE(ModeOf(dir.file("real/.qlxtmp-" + gone + "-zzzzzz")));
}

}  // namespace
