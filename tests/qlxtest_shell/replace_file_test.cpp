// pc::replace_file: the new contents replace the file whole, through a
// symbolic link, keeping owner, group and permission bits; what the user may
// not replace is refused; links are followed by the rules of shared
// directories; a failure leaves the old file and no temporary file; a later
// start clears away the temporary files of a killed save; keeping the old
// file moves its name to the backup.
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

mode_t ModeOf(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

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
  // The set-id and sticky bits too: the new file takes every bit of the old.
  for (const mode_t mode : {0640, 0600, 0664, 02640, 01640, 04750, 06770}) {
    SCOPED_TRACE(testing::Message() << std::oct << mode);
    ScratchDir dir;
    const std::string f = dir.file("a.ini");
    WriteFile(f, "old");
    ASSERT_EQ(chmod(f.c_str(), mode), 0);
    if ((ModeOf(f) & 07777) != mode) GTEST_SKIP() << "this file system keeps no set-id bits";
    ASSERT_TRUE(pc::replace_file(f.c_str(), "new", 3));
    EXPECT_EQ(ModeOf(f) & 07777, mode);
    EXPECT_EQ(ReadFile(f), "new");
  }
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

// A chain of the user's own links is followed to its end, however long a
// chain users make (ten here), and every link stays a link.
TEST(ReplaceFile, FollowsALongChainOfTheUsersOwnLinks) {
  ScratchDir dir;
  WriteFile(dir.file("real.ini"), "old");
  std::string next = "real.ini";
  std::set<std::string> names = {"real.ini"};
  for (int i = 1; i <= 10; ++i) {
    const std::string name = "l" + std::to_string(i);
    ASSERT_EQ(symlink(next.c_str(), dir.file(name).c_str()), 0);
    names.insert(name);
    next = name;
  }
  ASSERT_TRUE(pc::replace_file(dir.file("l10").c_str(), "new", 3));
  EXPECT_EQ(ReadFile(dir.file("real.ini")), "new");
  for (int i = 1; i <= 10; ++i) EXPECT_TRUE(S_ISLNK(ModeOf(dir.file("l" + std::to_string(i))))) << i;
  EXPECT_EQ(dir.names(), names);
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

  // The user's own file with another group keeps that group.
  const std::string mine = dir.file("mine.ini");
  WriteFile(mine, "old");
  ASSERT_EQ(chown(mine.c_str(), 0, kNogroup), 0);
  ASSERT_TRUE(pc::replace_file(mine.c_str(), "new", 3));
  ASSERT_EQ(stat(mine.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_gid, kNogroup);
  // nobody's link to root's file: refused, the file untouched.
  const std::string planted = dir.file("planted.ini");
  ASSERT_EQ(symlink("mine.ini", planted.c_str()), 0);
  ASSERT_EQ(lchown(planted.c_str(), kNobody, kNogroup), 0);
  EXPECT_FALSE(pc::replace_file(planted.c_str(), "via", 3));
  EXPECT_EQ(ReadFile(mine), "new");
  ASSERT_EQ(unlink(planted.c_str()), 0);
  ASSERT_EQ(unlink(mine.c_str()), 0);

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

// As root, the rules of links in shared places, whatever the kernel's
// fs.protected_symlinks says: in a sticky directory that everyone may write
// a link is followed only when it is the user's or the directory owner's; a
// file is never created through another user's link; a link leads a save
// only to a file of its own owner.  Each case puts the link NAME into a
// directory of the given kind and lets it point into a private directory
// (root's, mode 0700), where the file it names exists or not.
struct LinkCase {
  const char *what;
  mode_t dir_mode;  // of the link's directory
  uid_t dir_owner;
  uid_t link_owner;
  int target;  // -1: no file there, else the owner of the file there
  bool saved;
  pc::ReadResult read;
};

constexpr uid_t kRoot = 0;
constexpr mode_t kSticky = 01777, kPlain = 0755;
const LinkCase kLinkCases[] = {
    {"shared: another user's dangling link", kSticky, kRoot, kNobody, -1, false, pc::ReadResult::kRefused},
    {"shared: another user's link to that user's file", kSticky, kRoot, kNobody, kNobody, false,
     pc::ReadResult::kRefused},
    {"shared: another user's link to the user's file", kSticky, kRoot, kNobody, kRoot, false, pc::ReadResult::kRefused},
    {"shared: the user's dangling link", kSticky, kRoot, kRoot, -1, true, pc::ReadResult::kMissing},
    {"shared: the user's link to the user's file", kSticky, kRoot, kRoot, kRoot, true, pc::ReadResult::kOk},
    {"shared: the user's link to another user's file", kSticky, kRoot, kRoot, kNobody, false, pc::ReadResult::kOk},
    {"shared, of that user: the owner's link to the owner's file", kSticky, kNobody, kNobody, kNobody, true,
     pc::ReadResult::kOk},
    {"shared, of that user: the owner's dangling link", kSticky, kNobody, kNobody, -1, false, pc::ReadResult::kMissing},
    {"world-writable, not sticky: another user's link to that user's file", 0777, kRoot, kNobody, kNobody, true,
     pc::ReadResult::kOk},
    {"plain: another user's dangling link", kPlain, kRoot, kNobody, -1, false, pc::ReadResult::kMissing},
    {"plain: another user's link to that user's file", kPlain, kRoot, kNobody, kNobody, true, pc::ReadResult::kOk},
    {"plain: another user's link to the user's file", kPlain, kRoot, kNobody, kRoot, false, pc::ReadResult::kOk},
    {"plain: the user's dangling link", kPlain, kRoot, kRoot, -1, true, pc::ReadResult::kMissing},
};

TEST(ReplaceFile, FollowsLinksByTheRulesOfSharedDirectories) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make links of another user";
  for (const LinkCase &c : kLinkCases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const std::string shared = dir.file("shared"), priv = dir.file("private");
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(chown(shared.c_str(), c.dir_owner, kNogroup), 0);
    ASSERT_EQ(chmod(shared.c_str(), c.dir_mode), 0);
    ASSERT_EQ(mkdir(priv.c_str(), 0700), 0);
    const std::string secret = priv + "/secret", link = shared + "/QLXTEST.KEY";
    if (c.target >= 0) {
      WriteFile(secret, "old");
      ASSERT_EQ(chown(secret.c_str(), static_cast<uid_t>(c.target), kNogroup), 0);
    }
    ASSERT_EQ(symlink(secret.c_str(), link.c_str()), 0);
    ASSERT_EQ(lchown(link.c_str(), c.link_owner, kNogroup), 0);

    std::string got;
    EXPECT_EQ(pc::read_regular_file(link.c_str(), 100, got), c.read);
    EXPECT_EQ(got, c.read == pc::ReadResult::kOk ? "old" : "");
    EXPECT_EQ(pc::replace_file(link.c_str(), "new", 3), c.saved);
    EXPECT_TRUE(S_ISLNK(ModeOf(link))) << "the link stays";
    if (c.saved) {
      EXPECT_EQ(ReadFile(secret), "new");
    } else if (c.target >= 0) {
      EXPECT_EQ(ReadFile(secret), "old");
    } else {
      EXPECT_EQ(ModeOf(secret), 0u) << "nothing created through the link";
    }
    // Nothing else appears on either side.
    EXPECT_EQ(dir.names(), (std::set<std::string>{"shared", "private"}));
  }
}

// A chain counts link by link: a link of the user that leads to another
// user's link in a shared directory is refused there.
TEST(ReplaceFile, EveryLinkOfAChainIsHeldToTheRules) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make links of another user";
  ScratchDir dir;
  const std::string shared = dir.file("shared");
  ASSERT_EQ(mkdir(shared.c_str(), 01777), 0);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(mkdir(dir.file("private").c_str(), 0700), 0);
  ASSERT_EQ(symlink(dir.file("private/secret").c_str(), (shared + "/planted").c_str()), 0);
  ASSERT_EQ(lchown((shared + "/planted").c_str(), kNobody, kNogroup), 0);
  ASSERT_EQ(symlink((shared + "/planted").c_str(), dir.file("mine.key").c_str()), 0);
  EXPECT_FALSE(pc::replace_file(dir.file("mine.key").c_str(), "new", 3));
  std::string got;
  EXPECT_EQ(pc::read_regular_file(dir.file("mine.key").c_str(), 100, got), pc::ReadResult::kRefused);
  EXPECT_EQ(ModeOf(dir.file("private/secret")), 0u);
  // The user's own chain to no file creates it.
  ASSERT_EQ(symlink(dir.file("private/new").c_str(), (shared + "/own").c_str()), 0);
  ASSERT_EQ(symlink((shared + "/own").c_str(), dir.file("own.key").c_str()), 0);
  EXPECT_TRUE(pc::replace_file(dir.file("own.key").c_str(), "new", 3));
  EXPECT_EQ(ReadFile(dir.file("private/new")), "new");
}

struct stat StatOf(const std::string &path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st;
}

// replace_file_keeping: the old name itself becomes the backup, as it is
// (the same file with its owner, group and mode, or the same link), an
// older backup is replaced, and the new file takes the name.
TEST(ReplaceFile, KeepingTheOldFileMovesTheNameItself) {
  ScratchDir dir;
  const std::string f = dir.file("A.KEY"), backup = f + "~";
  WriteFile(f, "refused records");
  ASSERT_EQ(chmod(f.c_str(), 0604), 0);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(f.c_str(), kNobody, kNogroup), 0);
  }
  WriteFile(backup, "an older backup");
  const struct stat old = StatOf(f);
  ASSERT_TRUE(pc::replace_file_keeping(f.c_str(), backup.c_str(), "new", 3));
  const struct stat kept = StatOf(backup);
  EXPECT_EQ(kept.st_ino, old.st_ino) << "the old file itself, not a copy";
  EXPECT_EQ(kept.st_uid, old.st_uid);
  EXPECT_EQ(kept.st_gid, old.st_gid);
  EXPECT_EQ(kept.st_mode, old.st_mode);
  EXPECT_EQ(kept.st_nlink, 1u);
  EXPECT_EQ(ReadFile(backup), "refused records");
  EXPECT_EQ(ReadFile(f), "new");
  EXPECT_NE(StatOf(f).st_ino, old.st_ino);
  EXPECT_EQ(StatOf(f).st_mode & 07777, 0604u) << "the new file as the old one was";
  EXPECT_EQ(StatOf(f).st_uid, old.st_uid);
  EXPECT_EQ(dir.names(), (std::set<std::string>{"A.KEY", "A.KEY~"}));

  // A link: the backup is the link, the new file a file of its own.
  ASSERT_EQ(mkdir(dir.file("real").c_str(), 0755), 0);
  WriteFile(dir.file("real/B.KEY"), "refused");
  ASSERT_EQ(symlink("real/B.KEY", dir.file("B.KEY").c_str()), 0);
  ASSERT_TRUE(pc::replace_file_keeping(dir.file("B.KEY").c_str(), dir.file("B.KEY~").c_str(), "new", 3));
  EXPECT_TRUE(S_ISLNK(ModeOf(dir.file("B.KEY~"))));
  char to[64] = {};
  ASSERT_GT(readlink(dir.file("B.KEY~").c_str(), to, sizeof to - 1), 0);
  EXPECT_STREQ(to, "real/B.KEY");
  EXPECT_EQ(ReadFile(dir.file("real/B.KEY")), "refused") << "the file the link names is not touched";
  EXPECT_TRUE(S_ISREG(ModeOf(dir.file("B.KEY"))));
  EXPECT_EQ(ReadFile(dir.file("B.KEY")), "new");
}

// What replace_file refuses, replace_file_keeping refuses too, before
// anything is moved: a read-only file, another user's link in a shared
// directory.
TEST(ReplaceFile, KeepingRefusesWhatAReplacementRefuses) {
  ScratchDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  const std::string ro = dir.file("RO.KEY");
  WriteFile(ro, "old");
  ASSERT_EQ(chmod(ro.c_str(), 0444), 0);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(ro.c_str(), kNobody, kNogroup), 0);
  }
  EXPECT_EQ(AsUnprivileged([&] { return pc::replace_file_keeping(ro.c_str(), (ro + "~").c_str(), "new", 3); }), 0);
  EXPECT_EQ(ReadFile(ro), "old");
  EXPECT_EQ(dir.names(), (std::set<std::string>{"RO.KEY"}));
  if (geteuid() != 0) return;

  ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
  ASSERT_EQ(mkdir(dir.file("private").c_str(), 0700), 0);
  WriteFile(dir.file("private/secret"), "root's secret");
  ASSERT_EQ(chown(dir.file("private/secret").c_str(), kNobody, kNogroup), 0);
  const std::string link = dir.file("QLXTEST.KEY");
  ASSERT_EQ(symlink(dir.file("private/secret").c_str(), link.c_str()), 0);
  ASSERT_EQ(lchown(link.c_str(), kNobody, kNogroup), 0);
  EXPECT_FALSE(pc::replace_file_keeping(link.c_str(), (link + "~").c_str(), "new", 3));
  EXPECT_TRUE(S_ISLNK(ModeOf(link)));
  EXPECT_EQ(ReadFile(dir.file("private/secret")), "root's secret");
  EXPECT_EQ(dir.names(), (std::set<std::string>{"RO.KEY", "QLXTEST.KEY", "private"}));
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
