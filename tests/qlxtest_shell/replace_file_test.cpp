// pc::replace_file: the new contents replace the file whole, through a
// symbolic link, keeping the permission bits; a failure leaves the old file
// and no temporary file.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "pc/dosfile.h"
#include "test_files.h"

namespace {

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

}  // namespace
