// pc::remove_stale_temp_files on Linux: a temporary file of replace_file
// carries the pid of the process that made it (file_paths.h).  A file whose
// process no longer runs was left by a save that was killed; it holds
// nothing the user needs (the old file stayed in place) and is removed.  A
// pid that runs again (or still runs) keeps its file: the check errs on the
// side of leaving a file alone.
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "host/file_paths.h"
#include "pc/dosfile.h"

namespace {

bool process_gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

void clean_directory(const std::string &dir) {
  DIR *d = opendir(dir.c_str());
  if (d == nullptr) return;
  const int dfd = dirfd(d);
  while (const dirent *e = readdir(d)) {
    const pid_t pid = host::temp_file_pid(e->d_name);
    if (pid <= 0 || pid == getpid()) continue;
    struct stat st;
    if (fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) continue;
    if (process_gone(pid)) unlinkat(dfd, e->d_name, 0);
  }
  closedir(d);
}

}  // namespace

namespace pc {

void remove_stale_temp_files(const char *path) {
  if (path == nullptr || *path == '\0') return;
  std::set<std::string> dirs{host::dir_name(path)};
  // Temporary files are made only where a save may go.
  const host::Result<std::string> target = host::resolve_links(path, host::LinkRule::kSave);
  if (target.ok()) dirs.insert(host::dir_name(target.value()));
  for (const std::string &dir : dirs) clean_directory(dir);
}

}  // namespace pc
