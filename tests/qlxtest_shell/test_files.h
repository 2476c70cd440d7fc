// Scratch directories and whole-file helpers for the tests of this folder,
// on the shared ones in tests/support.
#pragma once

#include <string>

#include "tests/support/scratch_dir.h"

namespace shelltest {

// A fresh directory under $TMPDIR (or /tmp), removed with its contents.
class ScratchDir : public testsupport::ScratchDir {
 public:
  ScratchDir() : testsupport::ScratchDir("qlxshell") {}
};

using testsupport::InDir;

inline void WriteFile(const std::string &path, const std::string &data) { testsupport::write_file(path, data); }
inline std::string ReadFile(const std::string &path) { return testsupport::read_file(path); }

}  // namespace shelltest
