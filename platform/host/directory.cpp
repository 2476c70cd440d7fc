// The virtual PC's directory services (pc/dosdir.h) on the host's
// directories.  Entries are looked at with stat(), so a link counts as what
// it leads to, as a DOS program would see the file itself.
#include "pc/dosdir.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace pc {

std::vector<DirEntry> list_directory(const char *mask) {
  std::vector<DirEntry> entries;
  DIR *d = opendir(".");
  if (d == nullptr) return entries;
  const bool at_root = current_directory() == "/";
  while (const dirent *de = readdir(d)) {
    const std::string name = de->d_name;
    if (name == "." || (name[0] == '.' && name != "..")) continue;
    struct stat st {};
    if (stat(name.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (name == ".." && at_root) continue;
      entries.push_back({name, true});
    } else if (S_ISREG(st.st_mode) && fnmatch(mask, name.c_str(), FNM_CASEFOLD) == 0) {
      entries.push_back({name, false});
    }
  }
  closedir(d);
  return entries;
}

bool change_directory(const char *path) { return chdir(path) == 0; }

std::string current_directory() {
  std::vector<char> buf(4096);
  for (;;) {
    if (getcwd(buf.data(), buf.size()) != nullptr) return buf.data();
    if (errno != ERANGE) return std::string();
    buf.resize(buf.size() * 2);
  }
}

}  // namespace pc
