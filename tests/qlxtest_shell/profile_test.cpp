// The INI profile reader and writer on real files in a scratch directory.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "qlxtest/profile.h"
#include "test_files.h"

namespace {

using shelltest::ReadFile;
using shelltest::ScratchDir;
using shelltest::WriteFile;

class ProfileTest : public ::testing::Test {
 protected:
  std::string ini() const { return dir.file("QLXTest.ini"); }

  // getProfileString of ComSets / ComPort with the default "DEF".
  std::string read(int size = 256, int *result = nullptr) {
    char buf[512];
    const int n = getProfileString("ComSets", "ComPort", "DEF", buf, size, ini().c_str());
    if (result) *result = n;
    EXPECT_EQ(static_cast<size_t>(n), std::string(buf).size());
    return buf;
  }

  ScratchDir dir;
};

struct ReadCase {
  const char *what;
  const char *file;
  const char *text;  // nullptr: the default
  int number;        // getProfileInt with default 7
};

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
};

TEST_F(ProfileTest, ReadingFollowsTheMatchingRules) {
  for (const ReadCase &c : kReadCases) {
    SCOPED_TRACE(c.what);
    WriteFile(ini(), c.file);
    EXPECT_EQ(read(), c.text ? c.text : "DEF");
    EXPECT_EQ(getProfileInt("ComSets", "ComPort", 7, ini().c_str()), c.number);
  }
}

TEST_F(ProfileTest, AValueIsCutToTheBufferAndAnswersItsLength) {
  WriteFile(ini(), "[ComSets]\nComPort=abcdef\n");
  int n = -1;
  EXPECT_EQ(read(4, &n), "abc");
  EXPECT_EQ(n, 3);
  EXPECT_EQ(read(1, &n), "");
  EXPECT_EQ(n, 0);
}

TEST_F(ProfileTest, TheDefaultIsCutToTheBufferToo) {
  int n = -1;
  EXPECT_EQ(read(3, &n), "DE") << "no file";
  EXPECT_EQ(n, 2);
  char buf[8];
  EXPECT_EQ(getProfileString("ComSets", "ComPort", nullptr, buf, sizeof buf, ini().c_str()), 0);
  EXPECT_STREQ(buf, "");
}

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

TEST_F(ProfileTest, MissingOrUnreadableFilesGiveTheDefault) {
  EXPECT_EQ(read(), "DEF");
  EXPECT_EQ(getProfileInt("ComSets", "ComPort", -3, ini().c_str()), -3);
  ASSERT_EQ(mkdir(ini().c_str(), 0755), 0);  // a directory of that name
  EXPECT_EQ(read(), "DEF");
  EXPECT_EQ(getProfileInt("ComSets", "ComPort", 4, ini().c_str()), 4);
}

struct WriteCase {
  const char *what;
  const char *before;  // nullptr: no file
  const char *key;
  const char *value;
  const char *after;
};

const WriteCase kWriteCases[] = {
    {"missing file", nullptr, "ComPort", "1", "[ComSets]\r\nComPort=1\r\n"},
    {"an existing key changes in place, in the caller's case",
     "[ComSets]\r\nComPort=0\r\nBaudRate=0\r\n", "COMPORT", "1",
     "[ComSets]\r\nCOMPORT=1\r\nBaudRate=0\r\n"},
    {"a new key goes after the blank lines, before the next header",
     "[ComSets]\nA=1\n\n\n[Next]\nB=2\n", "ComPort", "1",
     "[ComSets]\r\nA=1\r\n\r\n\r\nComPort=1\r\n[Next]\r\nB=2\r\n"},
    {"a commented key stays and a new line is added", "[ComSets]\n;ComPort=5\n", "ComPort", "1",
     "[ComSets]\r\n;ComPort=5\r\nComPort=1\r\n"},
    {"the last line gets its line end", "[ComSets]\nComPort=0", "BaudRate", "2",
     "[ComSets]\r\nComPort=0\r\nBaudRate=2\r\n"},
    {"a missing section goes to the end of the file", "; top\n[Other]\nX=1", "ComPort", "1",
     "; top\r\n[Other]\r\nX=1\r\n[ComSets]\r\nComPort=1\r\n"},
    {"only the first matching line is replaced", "[ComSets]\nComPort=1\nComPort=2\n", "ComPort",
     "3", "[ComSets]\r\nComPort=3\r\nComPort=2\r\n"},
    {"the first section of the name is the one", "[comsets]\nX=1\n[ComSets]\nComPort=1\n",
     "ComPort", "4", "[comsets]\r\nX=1\r\nComPort=4\r\n[ComSets]\r\nComPort=1\r\n"},
    {"the value is written as given", "[ComSets]\n", "ComPort", " 'a' ",
     "[ComSets]\r\nComPort= 'a' \r\n"},
    {"an empty value", "[ComSets]\nComPort=1\n", "ComPort", "", "[ComSets]\r\nComPort=\r\n"},
    {"the other lines stay as they were",
     "x=y\r\n[ComSets]\r\n;long\r\n", "ComPort", "1",
     "x=y\r\n[ComSets]\r\n;long\r\nComPort=1\r\n"},
};

TEST_F(ProfileTest, WritingChangesOrAddsOneLine) {
  for (const WriteCase &c : kWriteCases) {
    SCOPED_TRACE(c.what);
    unlink(ini().c_str());
    if (c.before) WriteFile(ini(), c.before);
    EXPECT_EQ(writeProfileString("ComSets", c.key, c.value, ini().c_str()),
              static_cast<int>(std::string(c.value).size()));
    EXPECT_EQ(ReadFile(ini()), c.after);
    EXPECT_EQ(dir.names(), (std::set<std::string>{"QLXTest.ini"})) << "no temporary file is left";
  }
}

TEST_F(ProfileTest, AValueWrittenReadsBack) {
  const char *values[] = {"0", "1", "hello world", "  lead", "trail  ", "a=b", "[x]", ";c"};
  for (const char *v : values) {
    ASSERT_GT(writeProfileString("ComSets", "Key", v, ini().c_str()), 0);
    char buf[64];
    getProfileString("ComSets", "Key", "", buf, sizeof buf, ini().c_str());
    EXPECT_STREQ(buf, v);
  }
}

TEST_F(ProfileTest, WritingWithoutAKeyChangesNothing) {
  WriteFile(ini(), "[ComSets]\nComPort=1\n");
  EXPECT_EQ(writeProfileString("ComSets", nullptr, "2", ini().c_str()), 0);
  EXPECT_EQ(writeProfileString("ComSets", "", "2", ini().c_str()), 0);
  EXPECT_EQ(ReadFile(ini()), "[ComSets]\nComPort=1\n");
}

TEST_F(ProfileTest, AFailedWriteLeavesEverythingAsItWas) {
  // No directory to write in.
  const std::string nowhere = dir.file("missing/QLXTest.ini");
  EXPECT_EQ(writeProfileString("ComSets", "ComPort", "1", nowhere.c_str()), 0);
  // A directory in the file's place.
  ASSERT_EQ(mkdir(ini().c_str(), 0755), 0);
  EXPECT_EQ(writeProfileString("ComSets", "ComPort", "1", ini().c_str()), 0);
  struct stat st;
  ASSERT_EQ(stat(ini().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(dir.names(), (std::set<std::string>{"QLXTest.ini"}));
}

// Run `f` as an unprivileged user (in a child process when we are root, so
// that file permissions apply); its result comes back as the exit status.
template <typename F>
int AsUnprivileged(F f) {
  if (geteuid() != 0) return f();
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(255);
    _exit(f() & 0xFF);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_F(ProfileTest, AFileThatCannotBeReadIsNotThrownAway) {
  const std::string before = "[ComSets]\nComPort=1\n[Keep]\nall=this\n";
  WriteFile(ini(), before);
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);  // writable for the unprivileged user
  ASSERT_EQ(chmod(ini().c_str(), 0), 0);
  EXPECT_EQ(AsUnprivileged([&] { return writeProfileString("ComSets", "ComPort", "2", ini().c_str()); }),
            0);
  ASSERT_EQ(chmod(ini().c_str(), 0600), 0);
  EXPECT_EQ(ReadFile(ini()), before);
  EXPECT_EQ(dir.names(), (std::set<std::string>{"QLXTest.ini"}));
}

}  // namespace
