// The hot key table and its file: construction, the bytes written, round
// trips, refused files, a missing file, and writes that fail.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "pc/screen.h"
#include "qlxtest/hotkey.h"
#include "qlxtest/shell.h"
#include "tests/support/test_machine.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::optional<Bytes> slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void spit(const std::string &path, const Bytes &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void reset_table() {
  for (HOTKey &key : HotKeys) {
    key.HotKeyCode = 0;
    key.DataLen = 0;
    std::memset(key.DataBuf, 0, kHotKeyDataSize);
    key.StartPos = 0;
    key.CurrPos = 0;
  }
}

struct Snapshot {
  uint16_t code[kHotKeyCount];
  int16_t len[kHotKeyCount];
  Bytes data[kHotKeyCount];
};

Snapshot snapshot() {
  Snapshot s;
  for (int i = 0; i < kHotKeyCount; ++i) {
    s.code[i] = HotKeys[i].HotKeyCode;
    s.len[i] = HotKeys[i].DataLen;
    s.data[i] = Bytes(HotKeys[i].DataBuf, HotKeys[i].DataBuf + kHotKeyDataSize);
  }
  return s;
}

void expect_same(const Snapshot &a, const Snapshot &b) {
  for (int i = 0; i < kHotKeyCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a.code[i], b.code[i]);
    EXPECT_EQ(a.len[i], b.len[i]);
    EXPECT_EQ(a.data[i], b.data[i]);
  }
}

// A table with something in every entry, so a wrong record order shows.
void fill_table() {
  for (int i = 0; i < kHotKeyCount; ++i) {
    HotKeys[i].HotKeyCode = static_cast<uint16_t>(0x3B00 + 0x100 * i + i);
    HotKeys[i].DataLen = static_cast<int16_t>(i * 100 + 1);
    for (int b = 0; b < kHotKeyDataSize; ++b) HotKeys[i].DataBuf[b] = static_cast<uint8_t>(b * 7 + i);
  }
}

// The text of every error box, read off the screen when its bell rings.
class ErrorBoxes : public pc::Display {
 public:
  std::vector<std::string> texts;
  void present(const pc::Screen &) override {}
  void bell() override {
    std::string row;
    for (int c = 0; c < pc::kCols; ++c) row += static_cast<char>(pc::screen().at(11, c).ch);
    const size_t first = row.find_first_not_of(" \xBA");
    const size_t last = row.find_last_not_of(" \xBA");
    texts.push_back(first == std::string::npos ? "" : row.substr(first, last - first + 1));
  }
};

class HotKeyFileTest : public ::testing::Test {
 protected:
  pc::TestMachine machine;
  ErrorBoxes boxes;
  std::string dir;
  std::string path;
  char saved_name[sizeof G_HotKeyFileName];

  void SetUp() override {
    char tmpl[] = "/tmp/qlxterm_hotkey.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    path = dir + "/QLXTEST.KEY";
    std::memcpy(saved_name, G_HotKeyFileName, sizeof saved_name);
    use(path);
    reset_table();
    machine.set_display(&boxes);
  }
  void TearDown() override {
    machine.set_display(nullptr);
    std::memcpy(G_HotKeyFileName, saved_name, sizeof saved_name);
    reset_table();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  void use(const std::string &name) {
    ASSERT_LT(name.size(), sizeof G_HotKeyFileName);
    std::memset(G_HotKeyFileName, 0, sizeof G_HotKeyFileName);
    std::memcpy(G_HotKeyFileName, name.data(), name.size());
  }
  // Error boxes ring the bell; nothing else here does.
  uint64_t messages() const { return machine.bells(); }
};

TEST_F(HotKeyFileTest, EntriesAreNumberedInConstructionOrder) {
  for (int i = 0; i < kHotKeyCount; ++i) {
    EXPECT_EQ(HotKeys[i].HotKeyID, i);
    EXPECT_NE(HotKeys[i].DataBuf, nullptr);
  }
  EXPECT_EQ(HOTKey::HotKeyIDCount, kHotKeyCount);
}

TEST_F(HotKeyFileTest, FreshTableIsTenThousandZeroBytes) {
  EXPECT_EQ(Write_HotKeyFile(), 1);
  EXPECT_EQ(slurp(path), Bytes(kHotKeyFileSize, 0));
  EXPECT_EQ(messages(), 0u);
}

TEST_F(HotKeyFileTest, RecordsAreLittleEndianAtTheirOffsets) {
  HotKeys[3].HotKeyCode = 0x3B00;  // F1
  HotKeys[3].DataLen = 2;
  HotKeys[3].DataBuf[0] = 0x41;
  HotKeys[3].DataBuf[1] = 0x42;
  HotKeys[3].DataBuf[1023] = 0x5A;  // beyond the length: stored as it is
  HotKeys[0].HotKeyCode = 0x6700;   // Ctrl-F10
  HotKeys[0].DataLen = 1024;
  for (int b = 0; b < 1024; ++b) HotKeys[0].DataBuf[b] = static_cast<uint8_t>(b);
  ASSERT_EQ(Write_HotKeyFile(), 1);

  const Bytes file = *slurp(path);
  ASSERT_EQ(file.size(), 10280u);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{0x00, 0x67, 0x00, 0x04}));
  for (int b = 0; b < 1024; ++b) ASSERT_EQ(file[4 + b], static_cast<uint8_t>(b)) << b;
  EXPECT_EQ(Bytes(file.begin() + 1028, file.begin() + 3084), Bytes(2056, 0));
  EXPECT_EQ(Bytes(file.begin() + 3084, file.begin() + 3090), (Bytes{0x00, 0x3B, 0x02, 0x00, 0x41, 0x42}));
  EXPECT_EQ(file[3084 + 4 + 1023], 0x5A);
  EXPECT_EQ(Bytes(file.begin() + 4112, file.end()), Bytes(10280 - 4112, 0));
}

TEST_F(HotKeyFileTest, WriteThenReadGivesTheSameTable) {
  fill_table();
  for (int i = 0; i < kHotKeyCount; ++i) {
    HotKeys[i].StartPos = static_cast<int16_t>(20 * i);
    HotKeys[i].CurrPos = static_cast<int16_t>(21 * i);  // inside the data and the view
  }
  const Snapshot written = snapshot();
  ASSERT_EQ(Write_HotKeyFile(), 1);
  reset_table();
  for (int i = 0; i < kHotKeyCount; ++i) {
    HotKeys[i].StartPos = static_cast<int16_t>(20 * i);
    HotKeys[i].CurrPos = static_cast<int16_t>(21 * i);  // inside the data and the view
  }
  ASSERT_EQ(Read_HotKeyFile(), 1);
  expect_same(snapshot(), written);
  for (int i = 0; i < kHotKeyCount; ++i) {
    EXPECT_EQ(HotKeys[i].HotKeyID, i);
    EXPECT_EQ(HotKeys[i].StartPos, 20 * i);
    EXPECT_EQ(HotKeys[i].CurrPos, 21 * i);
  }
  // and written again, the file is the same byte for byte
  const Bytes first = *slurp(path);
  ASSERT_EQ(Write_HotKeyFile(), 1);
  EXPECT_EQ(*slurp(path), first);
  EXPECT_EQ(messages(), 0u);
}

// A load clamps each record's editor positions to its new data: the cursor
// at most one past the last byte, and the view (160 bytes from StartPos, a
// multiple of 20) holding the cursor.
TEST_F(HotKeyFileTest, ALoadClampsTheEditPositionsToTheData) {
  struct Case {
    int length, start, current;  // before the load: the file's length, the old positions
    int want_start, want_current;
  };
  const Case cases[] = {
      {5, 1020, 1022, 0, 5},         // a shorter table: cursor after its last byte
      {0, 40, 45, 0, 0},             // an empty record
      {300, 0, 250, 100, 250},       // cursor beyond the view: the view moves to it
      {300, 0, 160, 20, 160},        // the first byte past the view
      {300, 140, 150, 140, 150},     // already consistent: kept
      {1024, 880, 1024, 880, 1024},  // the cell after a full record, in the last view
      {1024, 860, 1024, 880, 1024},
      {300, 37, 50, 40, 50},      // a start off the 20-byte grid
      {300, 200, 100, 100, 100},  // a start after the cursor
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " " << c.start << " " << c.current);
    reset_table();
    HotKeys[3].DataLen = static_cast<int16_t>(c.length);
    ASSERT_EQ(Write_HotKeyFile(), 1);
    HotKeys[3].StartPos = static_cast<int16_t>(c.start);
    HotKeys[3].CurrPos = static_cast<int16_t>(c.current);
    ASSERT_EQ(Read_HotKeyFile(), 1);
    EXPECT_EQ(HotKeys[3].StartPos, c.want_start);
    EXPECT_EQ(HotKeys[3].CurrPos, c.want_current);
  }
}

TEST_F(HotKeyFileTest, LongerFileIsReadAsFarAsItsTenRecords) {
  Bytes file(kHotKeyFileSize + 5, 0);
  file[9 * 1028] = 0x61;
  file[9 * 1028 + 1] = 0x1E;
  file[9 * 1028 + 2] = 0x01;
  file[9 * 1028 + 4] = 0x7E;
  spit(path, file);
  ASSERT_EQ(Read_HotKeyFile(), 1);
  EXPECT_EQ(HotKeys[9].HotKeyCode, 0x1E61);
  EXPECT_EQ(HotKeys[9].DataLen, 1);
  EXPECT_EQ(HotKeys[9].DataBuf[0], 0x7E);
}

struct RefusedCase {
  const char *what;
  size_t size;
  int record;       // -1: none patched
  uint16_t length;  // the data length written into that record
};

TEST_F(HotKeyFileTest, RefusedFilesChangeNeitherTableNorFile) {
  const RefusedCase cases[] = {
      {"empty", 0, -1, 0},
      {"one byte short", kHotKeyFileSize - 1, -1, 0},
      {"nine records", 9 * kHotKeyRecordSize, -1, 0},
      {"length 1025 in the last record", kHotKeyFileSize, 9, 1025},
      {"length 0x7FFF in the first record", kHotKeyFileSize, 0, 0x7FFF},
      {"negative length", kHotKeyFileSize, 4, 0xFFFF},
      {"length 0x8000", kHotKeyFileSize, 2, 0x8000},
  };
  for (const RefusedCase &c : cases) {
    SCOPED_TRACE(c.what);
    fill_table();
    const Snapshot before = snapshot();
    Bytes file(c.size, 0x33);
    for (size_t r = 0; r + 4 <= c.size; r += kHotKeyRecordSize) {
      file[r + 2] = 0x10;  // a valid length 16 everywhere else
      file[r + 3] = 0x00;
    }
    if (c.record >= 0) {
      file[c.record * kHotKeyRecordSize + 2] = static_cast<uint8_t>(c.length & 0xFF);
      file[c.record * kHotKeyRecordSize + 3] = static_cast<uint8_t>(c.length >> 8);
    }
    spit(path, file);
    const uint64_t shown = messages();
    boxes.texts.clear();
    EXPECT_EQ(Read_HotKeyFile(), 0);
    EXPECT_EQ(messages(), shown + 1);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"Open hot key file Error!"});
    expect_same(snapshot(), before);
    EXPECT_EQ(slurp(path), file);
  }
}

// The first save over a file whose last load was refused keeps that file as
// NAME~ (replacing an older one), so the records it held can be recovered;
// later saves, and saves over files that loaded, make no copy.
TEST_F(HotKeyFileTest, TheFirstSaveOverARefusedFileKeepsItAsNameTilde) {
  const std::string backup = path + "~";
  spit(backup, Bytes{'o', 'l', 'd'});
  Bytes refused(kHotKeyFileSize - 1, 0x11);  // one byte short
  spit(path, refused);
  EXPECT_EQ(Read_HotKeyFile(), 0);
  fill_table();
  ASSERT_EQ(Write_HotKeyFile(), 1);
  EXPECT_EQ(slurp(backup), refused);
  const Bytes written = *slurp(path);
  EXPECT_EQ(written.size(), static_cast<size_t>(kHotKeyFileSize));
  ASSERT_EQ(Write_HotKeyFile(), 1);
  EXPECT_EQ(slurp(backup), refused) << "only the first save keeps a copy";

  // A file that loaded is replaced without a copy.
  unlink(backup.c_str());
  ASSERT_EQ(Read_HotKeyFile(), 1);
  ASSERT_EQ(Write_HotKeyFile(), 1);
  EXPECT_FALSE(slurp(backup).has_value());
}

// The backup is the refused file itself, moved to NAME~: however large it is
// (a sparse file of 1 GiB here, whose first record has a bad length),
// nothing of it is read, the save succeeds, and NAME~ is the same file with
// its mode.
TEST_F(HotKeyFileTest, TheBackupIsTheRefusedFileItselfHoweverLarge) {
  Bytes head(kHotKeyFileSize, 0);
  head[2] = 0xFF;  // record 0: length 0xFFFF
  head[3] = 0xFF;
  spit(path, head);
  ASSERT_EQ(truncate(path.c_str(), off_t{1} << 30), 0);
  ASSERT_EQ(chmod(path.c_str(), 0604), 0);
  struct stat old {};
  ASSERT_EQ(stat(path.c_str(), &old), 0);
  EXPECT_EQ(Read_HotKeyFile(), 0);
  fill_table();
  boxes.texts.clear();
  ASSERT_EQ(Write_HotKeyFile(), 1);
  EXPECT_TRUE(boxes.texts.empty());
  struct stat kept {
  }, now{};
  ASSERT_EQ(stat((path + "~").c_str(), &kept), 0);
  EXPECT_EQ(kept.st_ino, old.st_ino);
  EXPECT_EQ(kept.st_size, off_t{1} << 30);
  EXPECT_EQ(kept.st_mode & 07777, 0604u);
  ASSERT_EQ(stat(path.c_str(), &now), 0);
  EXPECT_EQ(now.st_size, kHotKeyFileSize);
  EXPECT_EQ(now.st_mode & 07777, 0604u);
  EXPECT_EQ(Read_HotKeyFile(), 1);
}

// Only regular files are read: a FIFO or a device is refused like a file
// that cannot be read (and quickly: nothing blocks or reads forever); the
// table stays and nothing is made in its place.
TEST_F(HotKeyFileTest, OnlyRegularFilesAreRead) {
  const std::string fifo = dir + "/FIFO.KEY";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  for (const std::string &name : {fifo, std::string("/dev/zero"), std::string("/dev/urandom")}) {
    SCOPED_TRACE(name);
    fill_table();
    const Snapshot before = snapshot();
    use(name);
    boxes.texts.clear();
    EXPECT_EQ(Read_HotKeyFile(), 0);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"Open hot key file Error!"});
    expect_same(snapshot(), before);
    boxes.texts.clear();
    EXPECT_EQ(Write_HotKeyFile(), 0);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"Write hot key file Error!"});
  }
  struct stat st;
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(HotKeyFileTest, DirectoryByThatNameIsRefusedAndLeftAlone) {
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
  fill_table();
  const Snapshot before = snapshot();
  EXPECT_EQ(Read_HotKeyFile(), 0);
  EXPECT_EQ(messages(), 1u);
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"Open hot key file Error!"});
  expect_same(snapshot(), before);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(HotKeyFileTest, BoundaryLengthsAreAccepted) {
  Bytes file(kHotKeyFileSize, 0);
  file[2] = 0x00;  // record 0: 1024
  file[3] = 0x04;
  spit(path, file);
  ASSERT_EQ(Read_HotKeyFile(), 1);
  EXPECT_EQ(HotKeys[0].DataLen, 1024);
  EXPECT_EQ(HotKeys[1].DataLen, 0);
}

TEST_F(HotKeyFileTest, MissingFileIsCreatedFromTheTableAndReportsZero) {
  fill_table();
  const Snapshot before = snapshot();
  ASSERT_FALSE(slurp(path));
  EXPECT_EQ(Read_HotKeyFile(), 0);
  expect_same(snapshot(), before);
  const auto created = slurp(path);
  ASSERT_TRUE(created);
  EXPECT_EQ(created->size(), 10280u);
  EXPECT_EQ(messages(), 0u);
}

TEST_F(HotKeyFileTest, MissingFileAtStartIsTenEmptyRecords) {
  EXPECT_EQ(Read_HotKeyFile(), 0);
  EXPECT_EQ(slurp(path), Bytes(kHotKeyFileSize, 0));
  EXPECT_EQ(Read_HotKeyFile(), 1);  // the next read finds it
}

TEST_F(HotKeyFileTest, NameThatCannotBeCreatedReportsTheWriteErrorOnce) {
  use(dir + "/no/such/dir/X.KEY");
  fill_table();
  const Snapshot before = snapshot();
  EXPECT_EQ(Write_HotKeyFile(), 0);
  EXPECT_EQ(messages(), 1u);
  // reading the same missing name: the write error again, no open error
  EXPECT_EQ(Read_HotKeyFile(), 0);
  EXPECT_EQ(messages(), 2u);
  EXPECT_EQ(boxes.texts, (std::vector<std::string>{"Write hot key file Error!", "Write hot key file Error!"}));
  expect_same(snapshot(), before);
}

// A name under a plain file names no file either: it is made from the table,
// which fails as a write, not as an open.
TEST_F(HotKeyFileTest, NameUnderAPlainFileReportsTheWriteError) {
  spit(path, Bytes(kHotKeyFileSize, 0));
  use(path + "/X.KEY");
  fill_table();
  const Snapshot before = snapshot();
  EXPECT_EQ(Read_HotKeyFile(), 0);
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"Write hot key file Error!"});
  expect_same(snapshot(), before);
  EXPECT_EQ(slurp(path), Bytes(kHotKeyFileSize, 0));
}

// A disk that fills half-way through the write: the old file stays whole.
TEST_F(HotKeyFileTest, FailedWriteKeepsTheOldFile) {
  fill_table();
  ASSERT_EQ(Write_HotKeyFile(), 1);
  const Bytes old = *slurp(path);
  reset_table();
  HotKeys[1].HotKeyCode = 0x1E61;
  {
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 5000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int result = Write_HotKeyFile();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(result, 0);
  }
  EXPECT_EQ(messages(), 1u);
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"Write hot key file Error!"});
  EXPECT_EQ(slurp(path), old);
  // no temporary file is left beside it
  int entries = 0;
  for (DIR *d = opendir(dir.c_str()); d != nullptr;) {
    dirent *e = readdir(d);
    if (e == nullptr) {
      closedir(d);
      break;
    }
    if (e->d_name[0] != '.') ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST_F(HotKeyFileTest, UnreadableFileIsNotReplacedByTheTable) {
  fill_table();
  ASSERT_EQ(Write_HotKeyFile(), 1);
  const Bytes old = *slurp(path);
  ASSERT_EQ(chmod(path.c_str(), 0200), 0);
  if (access(path.c_str(), R_OK) == 0) {
    chmod(path.c_str(), 0600);
    GTEST_SKIP() << "running with rights that ignore permissions";
  }
  reset_table();
  const Snapshot before = snapshot();
  EXPECT_EQ(Read_HotKeyFile(), 0);
  EXPECT_EQ(messages(), 1u);
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"Open hot key file Error!"});
  expect_same(snapshot(), before);
  chmod(path.c_str(), 0600);
  EXPECT_EQ(slurp(path), old);
}

}  // namespace
