// The INI profile reader and writer on real files in a scratch directory.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>

#include "pc/dosfile.h"
#include "qlxtest/profile.h"
#include "test_files.h"

namespace {

using shelltest::AsUnprivileged;
using shelltest::ReadFile;
using shelltest::ScratchDir;
using shelltest::WriteFile;

// Each test puts a known text at ini(), calls the profile functions on it and compares what they
// answer, or the whole file byte for byte. Reads go through getProfileString, mostly by way of
// read(), and getProfileInt; saves go through writeProfileString or writeProfileStrings. The
// fixture is built anew for each test, so a test that writes nothing starts with no file at all.
// Tests that loop over cases keep one directory and set the file up again for each case. After a
// save the directory's names are compared as well, because a replacement passes through a
// temporary file that must be gone.
class ProfileTest : public ::testing::Test {
 protected:
  std::string ini() const { return dir.file("QLXTest.ini"); }

  // getProfileString of ComSets / ComPort with the default "DEF".
  std::string read(int size = 256, int *result = nullptr) {
    // `size`, not sizeof buf, is what the reader is told, so a caller can ask for a cut; it must
    // stay within these 512 bytes.
    char buf[512];
    const int n = getProfileString("ComSets", "ComPort", "DEF", buf, size, ini().c_str());
    if (result) *result = n;
    // The answer counts the characters stored without the terminator: "abc" in a buffer of 4
    // answers 3. This is an EXPECT because a fatal gtest assertion cannot be used in a function
    // that returns a value.
    EXPECT_EQ(static_cast<size_t>(n), std::string(buf).size());
    return buf;
  }

  ScratchDir dir;
};

// One file text with the answers of both readers for the same key. The two defaults tell a key
// that is missing from one that is empty: a missing key gives "DEF" and 7, while "ComPort=" gives
// "" and 0.
struct ReadCase {
  const char *what;
  const char *file;
  const char *text;  // nullptr: the default
  int number;        // getProfileInt with default 7
};

// Some of the less obvious rows: 70000 is kept to 16 bits, 70000 - 65536 = 4464. In `'a b' tail`
// the blanks before the apostrophe and the text after the closing one are dropped, while double
// quotes pair the first with the last, so "x"y"z gives x"y. Only the first section of a name is
// searched, even when the key stands in a later one. Backspace (8) and shift-out (14) lie just
// outside the range 9 to 13 of tab to CR, which pins both ends of what counts as a blank before a
// header.
const ReadCase kReadCases[] = {
    {"header in lower case", "[comsets]\nComPort=1\n", "1", 1},
    {"blanks inside the brackets", "[ ComSets ]\nComPort=1\n", nullptr, 7},
    {"indented header with a comment", "  [ComSets]  ; serial\nComPort=1\n", "1", 1},
    {"key in lower case", "[ComSets]\ncomport=1\n", "1", 1},
    {"key not in the first column", "[ComSets]\n ComPort=1\n", nullptr, 7},
    {"blank before the equals sign", "[ComSets]\nComPort =1\n", nullptr, 7},
    {"comment line", "[ComSets]\n;ComPort=1\n", nullptr, 7},
    {"leading blank of the value kept", "[ComSets]\nComPort= 1\n", " 1", 1},
    {"empty value", "[ComSets]\nComPort=\n", "", 0},
    {"apostrophes", "[ComSets]\nComPort=  'a b' tail\n", "a b", 0},
    {"no closing apostrophe", "[ComSets]\nComPort='a b\n", "'a b", 0},
    {"double quotes, first and last", "[ComSets]\nComPort=\"x\"y\"z\n", "x\"y", 0},
    {"only in a second section of the name", "[ComSets]\nX=1\n[ComSets]\nComPort=1\n", nullptr, 7},
    {"only before the first header", "ComPort=1\n[ComSets]\nX=1\n", nullptr, 7},
    {"only in another section", "[Other]\nComPort=1\n[ComSets]\nX=1\n", nullptr, 7},
    {"section ended by the next header", "[ComSets]\nX=1\n[B]\nComPort=1\n", nullptr, 7},
    {"last line without a line feed", "[ComSets]\nComPort=1", "1", 1},
    {"CR LF line ends", "[ComSets]\r\nComPort=2\r\n", "2", 2},
    {"header without a closing bracket", "[ComSets\nComPort=1\n", nullptr, 7},
    {"text after the closing bracket", "[ComSets]junk\nComPort=1\n", "1", 1},
    {"first matching key only", "[ComSets]\nComPort=1\nComPort=2\n", "1", 1},
    {"trailing blanks kept", "[ComSets]\nComPort=1  \n", "1  ", 1},
    {"the first equals sign ends the key", "[ComSets]\nComPort=a=b\n", "a=b", 0},
    {"a longer name is no match", "[ComSets]\nComPort2=1\n", nullptr, 7},
    {"a longer section name is no match", "[ComSetsX]\nComPort=1\n", nullptr, 7},
    {"16-bit wrap", "[ComSets]\nComPort=70000\n", "70000", 4464},
    {"negative", "[ComSets]\nComPort=-5\n", "-5", -5},
    {"digits up to the first other character", "[ComSets]\nComPort= +12x3\n", " +12x3", 12},
    {"not a number", "[ComSets]\nComPort=abc\n", "abc", 0},
    {"empty file", "", nullptr, 7},
    {"tab, VT and FF before a header are blanks", "\t\v\f[ComSets]\nComPort=1\n", "1", 1},
    {"a CR before a header is a blank", "\r[ComSets]\nComPort=1\n", "1", 1},
    {"a backspace before a header is no blank", "\b[ComSets]\nComPort=1\n", nullptr, 7},
    {"a shift-out before a header is no blank", "\x0E[ComSets]\nComPort=1\n", nullptr, 7},
    {"upper and lower case of the last letters", "[COMSETS]\nCOMPORT=1\n", "1", 1},
};

TEST_F(ProfileTest, ReadingFollowsTheMatchingRules) {
  for (const ReadCase &c : kReadCases) {
    SCOPED_TRACE(c.what);
    WriteFile(ini(), c.file);
    // read() returns a std::string, so this compares characters and not pointers.
    EXPECT_EQ(read(), c.text ? c.text : "DEF");
    EXPECT_EQ(getProfileInt("ComSets", "ComPort", 7, ini().c_str()), c.number);
  }
}

// The size includes the terminator: 4 leaves room for "abc" out of "abcdef", and 1 leaves room for
// the terminator alone, which answers 0.
TEST_F(ProfileTest, AValueIsCutToTheBufferAndAnswersItsLength) {
  WriteFile(ini(), "[ComSets]\nComPort=abcdef\n");
  int n = -1;
  EXPECT_EQ(read(4, &n), "abc");
  EXPECT_EQ(n, 3);
  EXPECT_EQ(read(1, &n), "");
  EXPECT_EQ(n, 0);
}

// With no file the default takes the path of a value: a size of 3 keeps "DE" of "DEF". A null
// default counts as an empty string.
TEST_F(ProfileTest, TheDefaultIsCutToTheBufferToo) {
  int n = -1;
  EXPECT_EQ(read(3, &n), "DE") << "no file";
  EXPECT_EQ(n, 2);
  // Not initialised, so the reader itself has to store the terminator even when it answers 0.
  char buf[8];
  EXPECT_EQ(getProfileString("ComSets", "ComPort", nullptr, buf, sizeof buf, ini().c_str()), 0);
  EXPECT_STREQ(buf, "");
}

// The lines are 602, 1008 and 302 characters long. A reader that took lines in fixed pieces could
// see the tail of the comment or of the header as a line of its own, or cut the value. The value
// is fetched with a direct call because the buffer in read() holds only 512 bytes.
TEST_F(ProfileTest, LongLinesAreReadWhole) {
  const std::string value(1000, 'v');
  WriteFile(ini(), "[ComSets]\n; " + std::string(600, 'c') + "\nComPort=" + value + "\n");
  char buf[2048];
  EXPECT_EQ(getProfileString("ComSets", "ComPort", "", buf, sizeof buf, ini().c_str()), 1000);
  EXPECT_EQ(std::string(buf), value);
  // A header line longer than 255 characters still counts.
  const std::string name(300, 'S');
  WriteFile(ini(), "[" + name + "]\nComPort=9\n");
  EXPECT_EQ(getProfileInt(name.c_str(), "ComPort", 0, ini().c_str()), 9);
}

// A missing file and a path that is no file answer alike, and a negative default comes back
// unchanged.
TEST_F(ProfileTest, MissingOrUnreadableFilesGiveTheDefault) {
  EXPECT_EQ(read(), "DEF");
  EXPECT_EQ(getProfileInt("ComSets", "ComPort", -3, ini().c_str()), -3);
  // mkdir fails if the name exists, so its success also shows that the reads above created no
  // file.
  ASSERT_EQ(mkdir(ini().c_str(), 0755), 0);  // a directory of that name
  EXPECT_EQ(read(), "DEF");
  EXPECT_EQ(getProfileInt("ComSets", "ComPort", 4, ini().c_str()), 4);
}

// One save of one key in section ComSets. `after` is the complete file, so lines that should not
// change are checked along with the one that does. When BaudRate=2 is added behind a last line
// "ComPort=0" without a line end, that line first gets CR LF; otherwise the two would run together
// as "ComPort=0BaudRate=2".
struct WriteCase {
  const char *what;
  const char *before;  // nullptr: no file
  const char *key;
  const char *value;
  const char *after;
};

// A changed or added line ends in CR LF; every other line keeps its bytes,
// its own line end included.
// clang-format off
const WriteCase kWriteCases[] = {
    {"missing file", nullptr, "ComPort", "1", "[ComSets]\r\nComPort=1\r\n"},
    {"an existing key changes in place, in the caller's case",
     "[ComSets]\r\nComPort=0\r\nBaudRate=0\r\n", "COMPORT", "1",
     "[ComSets]\r\nCOMPORT=1\r\nBaudRate=0\r\n"},
    {"a new key goes after the blank lines, before the next header",
     "[ComSets]\nA=1\n\n\n[Next]\nB=2\n", "ComPort", "1",
     "[ComSets]\nA=1\n\n\nComPort=1\r\n[Next]\nB=2\n"},
    {"a commented key stays and a new line is added", "[ComSets]\n;ComPort=5\n", "ComPort", "1",
     "[ComSets]\n;ComPort=5\nComPort=1\r\n"},
    {"the last line gets a line end when a line follows it", "[ComSets]\nComPort=0", "BaudRate", "2",
     "[ComSets]\nComPort=0\r\nBaudRate=2\r\n"},
    {"a last line that stays last keeps its missing line end", "[ComSets]\r\nComPort=0\r\n[B]\r\nx=1",
     "ComPort", "1", "[ComSets]\r\nComPort=1\r\n[B]\r\nx=1"},
    {"a missing section goes to the end of the file", "; top\n[Other]\nX=1", "ComPort", "1",
     "; top\n[Other]\nX=1\r\n[ComSets]\r\nComPort=1\r\n"},
    {"only the first matching line is replaced", "[ComSets]\nComPort=1\nComPort=2\n", "ComPort",
     "3", "[ComSets]\nComPort=3\r\nComPort=2\n"},
    {"the first section of the name is the one", "[comsets]\nX=1\n[ComSets]\nComPort=1\n",
     "ComPort", "4", "[comsets]\nX=1\nComPort=4\r\n[ComSets]\nComPort=1\n"},
    {"the value is written as given", "[ComSets]\n", "ComPort", " 'a' ",
     "[ComSets]\nComPort= 'a' \r\n"},
    {"an empty value", "[ComSets]\nComPort=1\n", "ComPort", "", "[ComSets]\nComPort=\r\n"},
    {"the other lines stay as they were, odd bytes and all",
     "x=y\r\n[ComSets]\r\n;long\r\n\tcr\rinside\n", "ComPort", "1",
     "x=y\r\n[ComSets]\r\n;long\r\n\tcr\rinside\nComPort=1\r\n"},
    {"a Z in a name matches its z", "[ComSets]\nzeta=0\n", "ZETA", "1", "[ComSets]\nZETA=1\r\n"},
    {"an A and a Z in a section name", "[AZ]\n", "ComPort", "1", "[AZ]\n[ComSets]\r\nComPort=1\r\n"},
    {"a last line ending in a lone CR keeps it when it stays last",
     "[ComSets]\r\nComPort=0\r\n[B]\r\nx=1\r", "ComPort", "1", "[ComSets]\r\nComPort=1\r\n[B]\r\nx=1\r"},
    {"a last line ending in a lone CR gets its line end after the CR", "[ComSets]\nX=1\r", "ComPort", "1",
     "[ComSets]\nX=1\r\r\nComPort=1\r\n"},
};
// clang-format on

TEST_F(ProfileTest, WritingChangesOrAddsOneLine) {
  for (const WriteCase &c : kWriteCases) {
    SCOPED_TRACE(c.what);
    // The file of the previous case has to go, since a null `before` writes nothing and would meet
    // the old text. The result is ignored because the first pass finds no file to remove.
    unlink(ini().c_str());
    if (c.before) WriteFile(ini(), c.before);
    // A save answers the length of the value alone, without the key or the line end. An empty
    // value therefore answers 0, the same as a refusal, and only the file comparison below tells
    // the two apart.
    EXPECT_EQ(writeProfileString("ComSets", c.key, c.value, ini().c_str()),
              static_cast<int>(std::string(c.value).size()));
    EXPECT_EQ(ReadFile(ini()), c.after);
    EXPECT_EQ(dir.names(), (std::set<std::string>{"QLXTest.ini"})) << "no temporary file is left";
  }
}

// Values that look like a header or a comment are harmless behind "Key=", because the line then
// starts with the key. A value in quotes would not come back as written, as the reader strips
// them, and an empty one would answer 0 and fail the ASSERT_GT; neither is in the list.
TEST_F(ProfileTest, AValueWrittenReadsBack) {
  const char *values[] = {"0", "1", "hello world", "  lead", "trail  ", "a=b", "[x]", ";c"};
  for (const char *v : values) {
    ASSERT_GT(writeProfileString("ComSets", "Key", v, ini().c_str()), 0);
    char buf[64];
    getProfileString("ComSets", "Key", "", buf, sizeof buf, ini().c_str());
    EXPECT_STREQ(buf, v);
  }
}

// Saving "2" would answer 1, so 0 can only mean a refusal here, for a null key and an empty one
// alike.
TEST_F(ProfileTest, WritingWithoutAKeyChangesNothing) {
  WriteFile(ini(), "[ComSets]\nComPort=1\n");
  EXPECT_EQ(writeProfileString("ComSets", nullptr, "2", ini().c_str()), 0);
  EXPECT_EQ(writeProfileString("ComSets", "", "2", ini().c_str()), 0);
  EXPECT_EQ(ReadFile(ini()), "[ComSets]\nComPort=1\n");
}

TEST_F(ProfileTest, AFailedWriteLeavesEverythingAsItWas) {
  // No directory to write in.
  const std::string nowhere = dir.file("missing/QLXTest.ini");
  // The writer does not create the directory; the list of names at the end would show "missing" if
  // it did.
  EXPECT_EQ(writeProfileString("ComSets", "ComPort", "1", nowhere.c_str()), 0);
  // A directory in the file's place.
  ASSERT_EQ(mkdir(ini().c_str(), 0755), 0);
  EXPECT_EQ(writeProfileString("ComSets", "ComPort", "1", ini().c_str()), 0);
  // The name would look the same if a file had taken the directory's place, so its kind is checked
  // too.
  struct stat st;
  ASSERT_EQ(stat(ini().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(dir.names(), (std::set<std::string>{"QLXTest.ini"}));
}

// The reader gives the default for a file it cannot open. A writer that likewise took such a file
// for a missing one would start from nothing and lose the [Keep] section. The directory lets a
// rename through, so it is the writer's refusal that keeps the contents.
TEST_F(ProfileTest, AFileThatCannotBeReadIsNotThrownAway) {
  const std::string before = "[ComSets]\nComPort=1\n[Keep]\nall=this\n";
  WriteFile(ini(), before);
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);  // writable for the unprivileged user
  ASSERT_EQ(chmod(ini().c_str(), 0), 0);
  // Root is not held back by mode 0, so the save has to run as another user; 0 is the refusal,
  // since "2" saved would answer 1.
  EXPECT_EQ(AsUnprivileged([&] { return writeProfileString("ComSets", "ComPort", "2", ini().c_str()); }), 0);
  // Without its read permission back, the file could not be compared when the test runs as an
  // ordinary user.
  ASSERT_EQ(chmod(ini().c_str(), 0600), 0);
  EXPECT_EQ(ReadFile(ini()), before);
  EXPECT_EQ(dir.names(), (std::set<std::string>{"QLXTest.ini"}));
}

// The four settings of one save land in one replacement: the file holds
// either none or all of them, and the keys keep the writer's line rules.
TEST_F(ProfileTest, SeveralKeysAreWrittenInOneStep) {
  WriteFile(ini(), "; mine\n[ComSets]\nBaudRate=3\n[Other]\nk=v\n");
  struct stat before;
  // A file renamed over the old one has another inode number, while an edit in place would keep
  // it.
  ASSERT_EQ(stat(ini().c_str(), &before), 0);
  const ProfileEntry entries[] = {{"ComPort", "1"}, {"BaudRate", "2"}, {"DataBits", "0"}, {"ParityBits", "2"}};
  // BaudRate exists and changes where it stands; the other three follow at the end of the section
  // in the order of the entries. That is why BaudRate comes first in the result although it is the
  // second entry.
  ASSERT_TRUE(writeProfileStrings("ComSets", entries, 4, ini().c_str()));
  EXPECT_EQ(ReadFile(ini()),
            "; mine\n[ComSets]\nBaudRate=2\r\nComPort=1\r\nDataBits=0\r\nParityBits=2\r\n[Other]\nk=v\n");
  struct stat after;
  ASSERT_EQ(stat(ini().c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "one replacement, not an edit in place";
  EXPECT_EQ(dir.names(), (std::set<std::string>{"QLXTest.ini"}));

  // One bad entry: nothing is written.
  const ProfileEntry bad[] = {{"ComPort", "0"}, {"", "1"}};
  EXPECT_FALSE(writeProfileStrings("ComSets", bad, 2, ini().c_str()));
  // The three possible answers differ: 1 is the old value, 0 would mean the good entry was saved
  // before the bad one was met, and 9 would mean the key was lost.
  EXPECT_EQ(getProfileInt("ComSets", "ComPort", 9, ini().c_str()), 1);
}

// Anything but a regular file of at most 1 MiB reads as no file and is never
// replaced; a FIFO or a device must not hold the caller up.
TEST_F(ProfileTest, OnlyRegularFilesOfAtMostOneMebibyteAreUsed) {
  const std::string fifo = dir.file("fifo.ini");
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a reader
  // that did so would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::string big = dir.file("big.ini");
  // Twenty bytes over the limit, with the key at the very top: an answer of 7 shows that the whole
  // file is turned down, not read up to the limit.
  WriteFile(big, "[ComSets]\nComPort=1\n" + std::string(1 << 20, ';'));
  const std::string just = dir.file("just.ini");
  const std::string head = "[ComSets]\nComPort=1\n";
  // The head is counted in, so this file has exactly 1048576 bytes.
  WriteFile(just, head + std::string((1 << 20) - head.size(), ';'));
  ASSERT_EQ(mkdir(dir.file("d.ini").c_str(), 0755), 0);
  const struct {
    std::string path;
    bool used;
  } cases[] = {{fifo, false}, {"/dev/zero", false}, {"/dev/urandom", false}, {dir.file("d.ini"), false},
               {big, false},  {just, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(getProfileInt("ComSets", "ComPort", 7, c.path.c_str()), c.used ? 1 : 7);
    // Only the paths that read as no file are offered a save, which each must refuse.
    if (c.used) continue;
    EXPECT_EQ(writeProfileString("ComSets", "ComPort", "2", c.path.c_str()), 0);
  }
  struct stat st;
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(ReadFile(big).size(), head.size() + (1u << 20));
}

// The limit holds both ways: a file of exactly 1 MiB is read, and a save is
// written only when the new file stays within 1 MiB; otherwise it is
// refused and the file kept as it was (still readable).
TEST_F(ProfileTest, ASaveNeverMakesTheFileLargerThanOneMebibyte) {
  constexpr size_t kMiB = 1 << 20;
  // CR LF ends matter here: a changed line is written with CR LF, so with a plain LF even "1" to
  // "2" would add a byte and pass the limit.
  const std::string head = "[ComSets]\r\nComPort=1\r\n";
  // Twelve bytes, so a file of 1048564 bytes just takes the new line and one of 1048565 does not.
  const size_t added = std::string("BaudRate=1\r\n").size();
  const struct {
    const char *what;
    size_t size;  // of the file before the save
    const char *key;
    const char *value;
    bool saved;
  } cases[] = {
      {"a value changed in place at the limit", kMiB, "ComPort", "2", true},
      {"a longer value at the limit", kMiB, "ComPort", "12", false},
      {"a key added at the limit", kMiB, "BaudRate", "1", false},
      {"a key added that just fits", kMiB - added, "BaudRate", "1", true},
      {"a key added one byte past", kMiB - added + 1, "BaudRate", "1", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // One long comment line fills the file to the wanted size. It ends in CR LF because a last
    // line without an end would gain one when a key is added, and the sums above would be off by
    // two.
    const std::string before = head + std::string(c.size - head.size() - 2, ';') + "\r\n";
    ASSERT_EQ(before.size(), c.size);
    WriteFile(ini(), before);
    EXPECT_EQ(getProfileInt("ComSets", "ComPort", 7, ini().c_str()), 1) << "the file is read";
    const int written = writeProfileString("ComSets", c.key, c.value, ini().c_str());
    EXPECT_EQ(written, c.saved ? static_cast<int>(std::strlen(c.value)) : 0);
    const std::string after = ReadFile(ini());
    EXPECT_LE(after.size(), kMiB);
    if (c.saved) {
      // Reading the key back also shows that the saved file is still within what the reader
      // accepts.
      EXPECT_EQ(getProfileInt("ComSets", c.key, 7, ini().c_str()), std::atoi(c.value));
    } else {
      EXPECT_EQ(after, before) << "a refused save keeps the file";
    }
  }
  EXPECT_EQ(dir.names(), (std::set<std::string>{"QLXTest.ini"}));
}

// A save killed at any moment leaves exactly the old file or the new one,
// never a mix; the temporary files such kills leave behind go at the next
// start (remove_stale_temp_files, as qlxtest's start-up calls it).
TEST_F(ProfileTest, AKilledSaveLeavesTheOldOrTheNewFileAndNoLitterAfterTheNextStart) {
  const std::string old_file = "; kept\n[ComSets]\nComPort=0\nBaudRate=0\nDataBits=0\nParityBits=0\n";
  // The child switches between these two sets, so a file holding part of one save and part of
  // another matches none of the accepted texts.
  const ProfileEntry sets[2][4] = {
      {{"ComPort", "1"}, {"BaudRate", "1"}, {"DataBits", "1"}, {"ParityBits", "1"}},
      {{"ComPort", "0"}, {"BaudRate", "2"}, {"DataBits", "0"}, {"ParityBits", "2"}},
  };
  // news[i] is the file after saving sets[i], whichever text was there before, since the keys are
  // replaced in place. The CR LF ends set both apart from old_file.
  const std::string news[2] = {
      "; kept\n[ComSets]\nComPort=1\r\nBaudRate=1\r\nDataBits=1\r\nParityBits=1\r\n",
      "; kept\n[ComSets]\nComPort=0\r\nBaudRate=2\r\nDataBits=0\r\nParityBits=2\r\n",
  };
  // A fixed seed repeats the same delays in each run, though where in a save the kill lands still
  // depends on the machine.
  std::mt19937 random(12);
  int kills = 0;
  for (int round = 0; round < 60; ++round) {
    WriteFile(ini(), old_file);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The loop has no end, so the child never gets back into the test code and only the kill
      // stops it.
      for (int i = 0;; i ^= 1) writeProfileStrings("ComSets", sets[i], 4, ini().c_str());
    }
    usleep(static_cast<useconds_t>(std::uniform_int_distribution<int>(0, 4000)(random)));
    kill(pid, SIGKILL);
    int status = 0;
    // Once waitpid returns, the child can no longer change the file, and its pid no longer counts
    // as a running process for the clean-up below.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child that exited by itself would add 0, and the total would miss 60.
    kills += WIFSIGNALED(status);
    const std::string now = ReadFile(ini());
    EXPECT_TRUE(now == old_file || now == news[0] || now == news[1]) << "round " << round << ": " << now;
    // The start after a kill clears away what the killed save left.
    pc::remove_stale_temp_files(ini().c_str());
    EXPECT_EQ(dir.names(), (std::set<std::string>{"QLXTest.ini"})) << "round " << round;
  }
  EXPECT_EQ(kills, 60);
}

}  // namespace
