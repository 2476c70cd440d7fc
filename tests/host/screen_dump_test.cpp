#include "host/screen_dump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "dump_dir_fixture.h"

namespace {

class ScreenDumpTest : public dumptest::DumpDirTest {
 protected:
  ScreenDumpTest() : DumpDirTest("qlx-dump-test") {}
};

TEST_F(ScreenDumpTest, CellsThenCursorRowColumnShownAndBlink) {
  pc::Screen s;
  s.at(0, 0) = pc::Cell{0xB2, 0x17};
  s.at(0, 79) = pc::Cell{'Q', 0x3E};
  s.at(24, 54) = pc::Cell{'K', 0x71};
  s.at(24, 79) = pc::Cell{0x00, 0xF1};
  s.cursor_row = 22;
  s.cursor_col = 79;
  s.cursor_visible = false;
  s.blink = false;
  host::ScreenDump dump(path_);
  ASSERT_TRUE(dump.write(s));
  const std::vector<uint8_t> got = read_back();
  ASSERT_EQ(got.size(), 4004u);
  EXPECT_EQ(got[0], 0xB2);
  EXPECT_EQ(got[1], 0x17);
  EXPECT_EQ(got[79 * 2], 'Q');
  EXPECT_EQ(got[79 * 2 + 1], 0x3E);
  EXPECT_EQ(got[(24 * 80 + 54) * 2], 'K');
  EXPECT_EQ(got[(24 * 80 + 54) * 2 + 1], 0x71);
  EXPECT_EQ(got[3998], 0x00);
  EXPECT_EQ(got[3999], 0xF1);
  EXPECT_EQ(got[2], ' ');  // an untouched cell: blank in 0x07
  EXPECT_EQ(got[3], 0x07);
  EXPECT_EQ(got[4000], 22);
  EXPECT_EQ(got[4001], 79);
  EXPECT_EQ(got[4002], 0);
  EXPECT_EQ(got[4003], 0);

  s.cursor_visible = true;
  s.blink = true;
  s.cursor_row = 0;
  s.cursor_col = 5;
  ASSERT_TRUE(dump.write(s));
  const std::vector<uint8_t> again = read_back();
  ASSERT_EQ(again.size(), 4004u);
  EXPECT_EQ(again[4000], 0);
  EXPECT_EQ(again[4001], 5);
  EXPECT_EQ(again[4002], 1);
  EXPECT_EQ(again[4003], 1);
  const host::DumpBytes encoded = host::encode_dump(s);
  EXPECT_TRUE(std::equal(encoded.begin(), encoded.end(), again.begin()));
}

TEST_F(ScreenDumpTest, ReplacesTheFileWholeOnlyWhenTheFrameChanged) {
  pc::Screen s;
  host::ScreenDump dump(path_);
  ASSERT_TRUE(dump.write(s));
  const ino_t first = inode();
  ASSERT_NE(first, 0u);
  ASSERT_TRUE(dump.write(s));
  EXPECT_EQ(inode(), first) << "an unchanged frame is not written again";
  s.at(3, 3).ch = 'z';
  ASSERT_TRUE(dump.write(s));
  EXPECT_NE(inode(), first) << "a changed frame replaces the file (rename)";
  EXPECT_EQ(entries(), std::vector<std::string>{"video.bin"}) << "no temporary file is left behind";
}

// The dump holds what the screen shows, passwords typed into a form
// included: the owner's alone, whatever the umask or the mode of a file the
// name held before.
TEST_F(ScreenDumpTest, TheFileIsTheOwnersAlone) {
  { std::ofstream(path_) << "old"; }
  ASSERT_EQ(::chmod(path_.c_str(), 0644), 0);
  const mode_t old_mask = ::umask(0);
  pc::Screen s;
  host::ScreenDump dump(path_);
  const bool written = dump.write(s);
  ::umask(old_mask);
  ASSERT_TRUE(written);
  struct stat st {};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// The file pick dialog changes the working directory while the user walks
// the tree: a dump named by a relative path must stay where it was named.
TEST_F(ScreenDumpTest, ARelativePathStaysWhereItWasNamedWhenTheDirectoryChanges) {
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  const std::string sub = dir_ + "/sub";
  ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
  ASSERT_EQ(::chdir(dir_.c_str()), 0);
  host::ScreenDump dump("video.bin");
  ASSERT_EQ(::chdir(sub.c_str()), 0);
  pc::Screen s;
  const bool written = dump.write(s);
  struct stat st {};
  const bool in_sub = ::stat((sub + "/video.bin").c_str(), &st) == 0;
  ::unlink((sub + "/video.bin").c_str());
  ASSERT_EQ(::chdir(here), 0);
  ::rmdir(sub.c_str());
  EXPECT_TRUE(written);
  EXPECT_FALSE(in_sub);
  EXPECT_EQ(read_back().size(), 4004u);
}

// The dump goes through the routine that replaces the user's files, so a
// name that is no regular file (a FIFO here; /dev/null for root) is never
// replaced by a regular file, and nothing is left beside it.
TEST_F(ScreenDumpTest, ANameThatIsNoRegularFileIsLeftAlone) {
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  pc::Screen s;
  host::ScreenDump dump(path_);
  EXPECT_FALSE(dump.write(s));
  struct stat st {};
  ASSERT_EQ(::lstat(path_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(entries(), std::vector<std::string>{"video.bin"});
}

// Run as root in a shared directory (sticky, open to all): another user's
// link named as the dump file is not followed, and no file is made where
// it points; the same link of the user is.
TEST_F(ScreenDumpTest, AnotherUsersLinkInASharedDirectoryIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a link of another user";
  constexpr uid_t kNobody = 65534;
  ASSERT_EQ(::chmod(dir_.c_str(), 01777), 0);
  std::string elsewhere = "/tmp/qlx-dump-private.XXXXXX";
  ASSERT_NE(mkdtemp(elsewhere.data()), nullptr);
  const std::string target = elsewhere + "/video.bin";
  ASSERT_EQ(::symlink(target.c_str(), path_.c_str()), 0);
  ASSERT_EQ(::lchown(path_.c_str(), kNobody, kNobody), 0);
  pc::Screen s;
  host::ScreenDump dump(path_);
  const bool theirs = dump.write(s);
  struct stat st {};
  const bool made = ::stat(target.c_str(), &st) == 0;
  ASSERT_EQ(::lchown(path_.c_str(), 0, 0), 0);
  s.at(0, 0) = pc::Cell{'A', 0x07};  // a changed frame, written again
  const bool mine = dump.write(s);
  const bool made_mine = ::stat(target.c_str(), &st) == 0 && st.st_size == 4004;
  ::unlink(target.c_str());
  ::rmdir(elsewhere.c_str());
  EXPECT_FALSE(theirs);
  EXPECT_FALSE(made) << "a file made through another user's link";
  EXPECT_TRUE(mine);
  EXPECT_TRUE(made_mine);
  ASSERT_EQ(::lstat(path_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(entries(), std::vector<std::string>{"video.bin"});
}

TEST_F(ScreenDumpTest, AnUnwritablePlaceFailsWithoutHarmAndIsTriedAgain) {
  pc::Screen s;
  host::ScreenDump dump(dir_ + "/missing/video.bin");
  EXPECT_FALSE(dump.write(s));
  EXPECT_FALSE(dump.write(s));
  EXPECT_TRUE(entries().empty());
}

}  // namespace
