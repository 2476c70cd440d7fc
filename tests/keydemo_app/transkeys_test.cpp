// The transport keys file: its format as a table of texts, and the file
// itself (where it is looked for, its permissions).
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "des/transkeys.h"

namespace {

// Parser tests hand texts straight to TRANSKEYS_Parse, while loader tests write files into a fresh
// directory, point environment variables at them and call TRANSKEYS_Load. Both check the boolean
// result and the fault text. Most texts derive from kTen, ten good lines of nine bytes each (eight
// characters and a line feed), so cutting it at 81 leaves nine keys and at 18 leaves two. Changing
// the length of a line here shifts those cuts.
const std::string kTen =
    "AAAAAAA0\nBBBBBBB1\nCCCCCCC2\nDDDDDDD3\nEEEEEEE4\nFFFFFFF5\nGGGGGGG6\nHHHHHHH7\nIIIIIII8\nJJJJJJJ9\n";

std::string replace_line(const std::string &text, int line, const std::string &with) {
  size_t start = 0;
  for (int i = 0; i < line; ++i) start = text.find('\n', start) + 1;
  const size_t end = text.find('\n', start);
  return text.substr(0, start) + with + text.substr(end);
}

std::string crlf(const std::string &text) {
  std::string out;
  for (const char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

TEST(TransKeysParse, Table) {
  struct Case {
    const char *name;
    std::string text;
    // Only a part of the message, so a case may leave out the line number.
    const char *fault;  // nullptr: accepted
  };
  const Case cases[] = {
      {"ten lines", kTen, nullptr},
      {"CRLF line ends", crlf(kTen), nullptr},
      {"no last line end", kTen.substr(0, kTen.size() - 1), nullptr},
      {"comments and empty lines", "# keys of site 4\n\n" + kTen.substr(0, 18) + "#\n\r\n" + kTen.substr(18), nullptr},
      {"every character from 0x21 to 0x7E",
       "!\"#$%&'(\n)*+,-./0\n12345678\n9:;<=>?@\nABCDEFGH\n[\\]^_`ab\ncdefghij\nklmnopqr\nstuvwxyz\n{|}~{|}~\n",
       nullptr},
      {"nine lines", kTen.substr(0, 81), "9 keys, want 10"},
      {"eleven lines", kTen + "KKKKKKKK\n", "line 11: more than 10 keys"},
      {"empty file", "", "0 keys, want 10"},
      {"7-character key", replace_line(kTen, 3, "DDDDDDD"), "line 4: key 3 has 7 characters, want 8"},
      {"9-character key", replace_line(kTen, 0, "AAAAAAAAA"), "line 1: key 0 has 9 characters"},
      {"blank inside a key", replace_line(kTen, 5, "FFF FFFF"), "line 6: character 0x20 in key 5"},
      {"DEL inside a key", replace_line(kTen, 9, "JJJJJJJ\x7F"), "line 10: character 0x7F in key 9"},
      {"byte above 0x7E", replace_line(kTen, 2, "CCCCCCC\xE9"), "line 3: character 0xE9"},
      {"tab inside a key", replace_line(kTen, 1, "BBB\tBBBB"), "character 0x09"},
      {"trailing blank", replace_line(kTen, 1, "BBBBBBB1 "), "line 2: character 0x20"},
      {"lone CR inside", replace_line(kTen, 1, "BBBB\rBBB"), "character 0x0D"},
      {"CR without LF ending the last line", kTen.substr(0, kTen.size() - 1) + "\r",
       "line 10: character 0x0D in key 9"},
      {"CR without LF ending a line", replace_line(kTen, 3, "DDDDDDD3\r\r"), "line 4: character 0x0D in key 3"},
      {"zero byte", replace_line(kTen, 4, std::string("EEEE\0EEE", 8)), "character 0x00"},
  };
  for (const Case &c : cases) {
    char table[TRANSKEY_TABLE_SIZE];
    // Filled with a non-zero byte so that the terminators and the cleared table checked below must
    // come from the parser.
    std::memset(table, 'x', sizeof table);
    std::string fault;
    const bool ok = TRANSKEYS_Parse(c.text.data(), c.text.size(), table, &fault);
    if (!c.fault) {
      EXPECT_TRUE(ok) << c.name << ": " << fault;
      // With a stride per key, offset 8 is the byte just after the eight characters, which must be
      // the terminator.
      for (int k = 0; k < TRANSKEY_COUNT; ++k) EXPECT_EQ(table[k * TRANSKEY_STRIDE + 8], 0) << c.name << " key " << k;
      continue;
    }
    EXPECT_FALSE(ok) << c.name;
    EXPECT_NE(fault.find(c.fault), std::string::npos) << c.name << ": " << fault;
    // Covers the whole table, so keys stored before the fault was met must be gone too. ASSERT
    // stops the test at the first byte left over.
    for (const char b : table) ASSERT_EQ(b, 0) << c.name << ": the table is cleared";
  }
}

TEST(TransKeysParse, LineKIsKeyK) {
  char table[TRANSKEY_TABLE_SIZE];
  std::string fault;
  // The comment line pushes key 0 to the second line of the text, so the index must count keys and
  // not lines.
  const std::string text = "# header\n" + crlf(kTen);
  ASSERT_TRUE(TRANSKEYS_Parse(text.data(), text.size(), table, &fault)) << fault;
  for (int k = 0; k < TRANSKEY_COUNT; ++k) {
    // Reads each key as a C string, so a missing terminator would show as well; k = 3 expects
    // "DDDDDDD3".
    EXPECT_EQ(std::string(table + k * TRANSKEY_STRIDE), std::string(7, char('A' + k)) + char('0' + k));
  }
}

// Gives each test its own directory and an environment without the two variables that choose the
// file. Tests set these variables freely, and the next SetUp clears them; HOME is not covered, so
// a test that changes it must put it back.
class KeysFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/transkeys-test-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
    unsetenv("KEYDEMO_KEYS");
    unsetenv("XDG_CONFIG_HOME");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // Creates parent directories as needed, so a name may contain slashes. The mode is set by chmod
  // after writing, which makes it exact whatever the umask.
  std::string write(const std::string &name, const std::string &text, mode_t mode) {
    const std::string path = dir + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The temporary stream is flushed and closed at the end of this statement, before the mode
    // changes.
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), mode);
    return path;
  }
  // Drops the loaded keys: these tests look only at acceptance and the message.
  bool load(std::string *message) {
    char table[TRANSKEY_TABLE_SIZE];
    return TRANSKEYS_Load(table, message);
  }
  std::string dir;
};

TEST_F(KeysFile, OnlyTheOwnerMayReadOrWriteIt) {
  struct Case {
    mode_t mode;
    bool ok;
  };
  // The owner's bits may be anything here, even execute in 0700, while a single read or write bit
  // for group or others is enough to refuse.
  const Case cases[] = {{0600, true},  {0400, true},  {0700, true},  {0644, false}, {0640, false},
                        {0620, false}, {0604, false}, {0602, false}, {0660, false}};
  for (const Case &c : cases) {
    const std::string path = write("keys", kTen, c.mode);
    setenv("KEYDEMO_KEYS", path.c_str(), 1);
    std::string message;
    EXPECT_EQ(load(&message), c.ok) << std::oct << c.mode << ": " << message;
    if (!c.ok) {
      EXPECT_NE(message.find(path), std::string::npos) << message;
      EXPECT_NE(message.find("group or others"), std::string::npos) << message;
    }
  }
}

// Whoever owns the file can change its keys or its mode at any time, so a
// file of another user is refused however strict its mode; through a link,
// the target's owner counts, not the link's.
TEST_F(KeysFile, AFileOfAnotherUserIsRefusedAlsoThroughALink) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  constexpr uid_t kOther = 65534;
  const std::string theirs = write("theirs", kTen, 0600);
  ASSERT_EQ(::chown(theirs.c_str(), kOther, kOther), 0);
  const std::string to_theirs = dir + "/to-theirs";
  ASSERT_EQ(::symlink(theirs.c_str(), to_theirs.c_str()), 0);
  // The message must name the path as configured, so for the link it shows the link and not its
  // target.
  for (const std::string &path : {theirs, to_theirs}) {
    setenv("KEYDEMO_KEYS", path.c_str(), 1);
    std::string message;
    EXPECT_FALSE(load(&message)) << path;
    EXPECT_EQ(message.find("transport keys file " + path + ": owned by another user (uid 65534, not 0;"), 0u)
        << message;
  }
  // A link that another user made to one's own file is no fault of the file.
  const std::string mine = write("mine", kTen, 0600);
  const std::string their_link = dir + "/their-link";
  ASSERT_EQ(::symlink(mine.c_str(), their_link.c_str()), 0);
  // lchown changes the link itself; chown would follow it and give away the target.
  ASSERT_EQ(::lchown(their_link.c_str(), kOther, kOther), 0);
  setenv("KEYDEMO_KEYS", their_link.c_str(), 1);
  std::string message;
  EXPECT_TRUE(load(&message)) << message;
}

TEST_F(KeysFile, NamedFileThatIsMissingHasNoFallBack) {
  // A good file in the default place, so a fall back would make the load succeed and be noticed.
  write("xdg/keydemo/transport.keys", kTen, 0600);
  setenv("XDG_CONFIG_HOME", (dir + "/xdg").c_str(), 1);
  setenv("KEYDEMO_KEYS", (dir + "/nothing").c_str(), 1);
  std::string message;
  EXPECT_FALSE(load(&message));
  EXPECT_EQ(message, "transport keys file " + dir + "/nothing: missing");
}

TEST_F(KeysFile, DefaultPlaceUnderXdgConfigHomeElseHome) {
  write("xdg/keydemo/transport.keys", kTen, 0600);
  setenv("XDG_CONFIG_HOME", (dir + "/xdg").c_str(), 1);
  std::string message;
  EXPECT_EQ(TRANSKEYS_Path(), dir + "/xdg/keydemo/transport.keys");
  EXPECT_TRUE(load(&message)) << message;

  unsetenv("XDG_CONFIG_HOME");
  const char *home = std::getenv("HOME");
  // Copied before setenv, which may invalidate the pointer from getenv.
  const std::string saved = home ? home : "";
  setenv("HOME", (dir + "/home").c_str(), 1);
  // The path is worked out before anything exists there; the load that follows reports it missing
  // until the file is written.
  EXPECT_EQ(TRANSKEYS_Path(), dir + "/home/.config/keydemo/transport.keys");
  EXPECT_FALSE(load(&message));
  EXPECT_NE(message.find("missing"), std::string::npos) << message;
  write("home/.config/keydemo/transport.keys", kTen, 0600);
  EXPECT_TRUE(load(&message)) << message;
  setenv("HOME", saved.c_str(), 1);
}

TEST_F(KeysFile, MalformedOrOddFilesAreRefusedWithTheirFault) {
  struct Case {
    const char *name;
    std::string text;
    const char *fault;
  };
  // The oversized text is one long comment followed by ten good keys, so its size is the only
  // thing to refuse.
  const Case cases[] = {
      {"nine lines", kTen.substr(0, 81), "9 keys, want 10"},
      {"too large", std::string(TRANSKEY_FILE_MAX, '#') + "\n" + kTen, "larger than"},
  };
  for (const Case &c : cases) {
    const std::string path = write("keys", c.text, 0600);
    setenv("KEYDEMO_KEYS", path.c_str(), 1);
    std::string message;
    EXPECT_FALSE(load(&message)) << c.name;
    EXPECT_EQ(message.find("transport keys file " + path + ": "), 0u) << message;
    EXPECT_NE(message.find(c.fault), std::string::npos) << c.name << ": " << message;
  }
}

// Anything but a regular file is refused without being opened: a socket
// cannot be opened at all (the open would fail with its own fault), a FIFO
// or a device would be opened with effects of their own.
TEST_F(KeysFile, OnlyARegularFileIsOpened) {
  const std::string fifo = dir + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string sock = dir + "/sock";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // strcpy does not check bounds; the strict comparison leaves room for the terminating zero.
  ASSERT_LT(sock.size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, sock.c_str());
  // Binding is what creates the socket's entry in the directory.
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr), 0);
  const std::string link = dir + "/link";
  ASSERT_EQ(::symlink("/dev/null", link.c_str()), 0);
  // The whole message is compared, so the file type must be reported ahead of any complaint about
  // owner or mode, such as those of /dev/null. The link to /dev/null shows that the target's type
  // counts.
  for (const std::string &path : {dir, fifo, sock, std::string("/dev/null"), link}) {
    setenv("KEYDEMO_KEYS", path.c_str(), 1);
    std::string message;
    EXPECT_FALSE(load(&message)) << path;
    EXPECT_EQ(message, "transport keys file " + path + ": not a regular file");
  }
  ::close(fd);
  // A symbolic link to a regular file is followed.
  const std::string keys = write("keys", kTen, 0600);
  ASSERT_EQ(::symlink(keys.c_str(), (dir + "/keys-link").c_str()), 0);
  setenv("KEYDEMO_KEYS", (dir + "/keys-link").c_str(), 1);
  std::string message;
  EXPECT_TRUE(load(&message)) << message;
}

}  // namespace
