// Scratch directories and whole-file helpers for tests that work on files:
// a fresh directory under $TMPDIR (or /tmp), removed with its contents; a
// change of the current directory undone when its holder goes; a file read
// or written in one piece.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace testsupport {

// `prefix` names the directory, so a leftover one tells which tests made it.
// path() is empty when no directory could be made.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string &prefix) {
    const char *base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/" + prefix + ".XXXXXX";
    if (mkdtemp(templ.data())) path_ = templ;
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;

  const std::string &path() const { return path_; }
  std::string file(const std::string &name) const { return path_ + "/" + name; }

  // Names in the directory (without "." and "..").
  std::set<std::string> names() const {
    std::set<std::string> out;
    if (DIR *d = opendir(path_.c_str())) {
      while (dirent *e = readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") out.insert(n);
      }
      closedir(d);
    }
    return out;
  }

 private:
  std::string path_;
};

// Makes `dir` the current directory for the object's lifetime; entered()
// tells whether that worked (when not, nothing is undone at the end).
class InDir {
 public:
  explicit InDir(const std::string &dir) {
    char buf[4096];
    if (getcwd(buf, sizeof buf)) old_ = buf;
    entered_ = chdir(dir.c_str()) == 0;
    if (!entered_) old_.clear();
  }
  ~InDir() {
    if (!old_.empty() && chdir(old_.c_str()) != 0) std::perror("chdir");
  }
  InDir(const InDir &) = delete;
  InDir &operator=(const InDir &) = delete;

  bool entered() const { return entered_; }

 private:
  std::string old_;
  bool entered_ = false;
};

inline void write_file(const std::string &path, const std::string &data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << data;
}

inline std::string read_file(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace testsupport
