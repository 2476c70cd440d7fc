// Shared by the screen dump tests: a fresh directory under /tmp holding the
// dump file `video.bin` (not created), emptied and removed after each test,
// with the directory's names, the file's bytes and its inode read back.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace dumptest {

class DumpDirTest : public ::testing::Test {
 protected:
  // `prefix` names the directory, so a leftover one tells which test made it.
  explicit DumpDirTest(std::string prefix) : prefix_(std::move(prefix)) {}

  void SetUp() override {
    std::string tmpl = "/tmp/" + prefix_ + ".XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/video.bin";
  }
  void TearDown() override {
    for (const std::string &name : entries()) ::unlink((dir_ + "/" + name).c_str());
    ::rmdir(dir_.c_str());
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    DIR *d = opendir(dir_.c_str());
    if (!d) return out;
    while (dirent *e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.push_back(e->d_name);
    closedir(d);
    return out;
  }
  std::vector<uint8_t> read_back() const {
    std::ifstream in(path_, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  ino_t inode() const {
    struct stat st {};
    return ::stat(path_.c_str(), &st) == 0 ? st.st_ino : 0;
  }
  std::string dir_, path_;

 private:
  std::string prefix_;
};

}  // namespace dumptest
