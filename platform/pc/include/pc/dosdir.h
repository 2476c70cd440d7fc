// Directory services of the virtual PC: what a DOS program learns from
// FindFirst / FindNext and does with CHDIR and GETCWD, in the host's terms.
//
// A DOS directory listing shows no hidden entries and treats names without
// regard to case; the host's directories have dot files and case-sensitive
// names, so the listing leaves out every name starting with '.' but "..",
// and matches a mask as DOS would ("*.key" finds TEST.KEY).  Implemented on
// the host side (platform/host/directory.cpp), like dosfile.h.
#pragma once

#include <string>
#include <vector>

namespace pc {

struct DirEntry {
  std::string name;
  bool directory = false;
};

// The entries of the current directory, in no particular order: every
// directory (".." too, but not at the root; never ".") and every regular
// file whose name matches `mask` (shell wildcards, without regard to case).
// Names that lead nowhere (a dangling link) and other kinds of file are left
// out.  Empty when the directory cannot be read.
std::vector<DirEntry> list_directory(const char *mask);

// Make `path` the current directory.  False, with nothing changed, when it
// cannot be entered.
bool change_directory(const char *path);

// The current directory as an absolute path; empty when it cannot be told
// (it was removed).
std::string current_directory();

}  // namespace pc
