#include "host/dump_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "dump_dir_fixture.h"

namespace {

class DumpWriterTest : public dumptest::DumpDirTest {
 protected:
  DumpWriterTest() : DumpDirTest("qlx-dump-writer-test") {}
  bool holds(const pc::Screen &s) const {
    const host::DumpBytes want = host::encode_dump(s);
    const std::vector<uint8_t> got = read_back();
    return got.size() == want.size() && std::equal(want.begin(), want.end(), got.begin());
  }
  static pc::Screen frame(int k) {
    pc::Screen s;
    s.at(k / 80 % 25, k % 80) = pc::Cell{static_cast<uint8_t>('A' + k % 26), static_cast<uint8_t>(k)};
    s.cursor_col = k % 80;
    return s;
  }
};

// A flood of frames, faster than the writer's interval: the file ends on the
// newest one, also when nobody flushes and the writer is simply destroyed.
TEST_F(DumpWriterTest, TheNewestFrameLandsAfterAFloodOnFlushAndOnDestruction) {
  {
    host::DumpWriter w(path_);
    for (int k = 0; k < 500; ++k) w.post(frame(k));
    w.flush();
    EXPECT_TRUE(holds(frame(499)));
    EXPECT_LE(w.writes(), 500u);
    for (int k = 500; k < 700; ++k) w.post(frame(k));
  }
  EXPECT_TRUE(holds(frame(699)));
  EXPECT_EQ(entries(), std::vector<std::string>{"video.bin"}) << "no temporary file is left behind";
}

// A program that presents one last frame and then waits for input never
// flushes: the frame must still land on its own.
TEST_F(DumpWriterTest, TheLastFrameLandsWhileTheProgramWaits) {
  host::DumpWriter w(path_);
  w.post(frame(1));
  w.post(frame(2));
  w.post(frame(3));
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!holds(frame(3)) && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_TRUE(holds(frame(3)));
}

// A reader that looks while a flood of frames is written finds a whole frame
// each time (one of those posted), and the writer replaces the file at most
// once an interval.
TEST_F(DumpWriterTest, AReaderAlwaysFindsAWholeFrameAndReplacementsAreBounded) {
  std::vector<host::DumpBytes> posted;
  for (int k = 0; k < 150; ++k) posted.push_back(host::encode_dump(frame(k)));
  host::DumpWriter w(path_);
  std::atomic<bool> done{false};
  int torn = 0, seen = 0;
  std::thread reader([&] {
    while (!done.load()) {
      const std::vector<uint8_t> got = read_back();
      if (got.empty()) continue;  // not written yet
      ++seen;
      const bool whole = std::any_of(posted.begin(), posted.end(), [&](const host::DumpBytes &b) {
        return got.size() == b.size() && std::equal(b.begin(), b.end(), got.begin());
      });
      if (!whole) ++torn;
    }
  });
  const auto start = std::chrono::steady_clock::now();
  for (int k = 0; k < 150; ++k) {
    w.post(frame(k));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  w.flush();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  done = true;
  reader.join();
  EXPECT_EQ(torn, 0) << "of " << seen << " looks";
  EXPECT_TRUE(holds(frame(149)));
  EXPECT_LE(w.writes(), static_cast<uint64_t>(elapsed / host::DumpWriter::kMinInterval) + 2);
}

TEST_F(DumpWriterTest, AnUnchangedFrameIsNotWrittenAgain) {
  host::DumpWriter w(path_);
  w.post(frame(7));
  w.flush();
  const ino_t first = inode();
  ASSERT_NE(first, 0u);
  const uint64_t writes = w.writes();
  w.post(frame(7));
  w.flush();
  EXPECT_EQ(inode(), first);
  EXPECT_EQ(w.writes(), writes);
  w.post(frame(8));
  w.flush();
  EXPECT_NE(inode(), first);
  EXPECT_TRUE(holds(frame(8)));
}

TEST_F(DumpWriterTest, AnUnwritablePlaceCostsNothingButTheFrames) {
  host::DumpWriter w(dir_ + "/missing/video.bin");
  w.post(frame(1));
  w.flush();
  w.post(frame(2));
  w.flush();
  EXPECT_EQ(w.writes(), 0u);
  EXPECT_TRUE(entries().empty());
}

}  // namespace
