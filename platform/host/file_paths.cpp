// Path helpers of the file services; see file_paths.h.
#include "host/file_paths.h"

#include "pc/dosdir.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {
constexpr const char kTempPrefix[] = ".qlxtmp-";
constexpr size_t kTempPrefixLength = sizeof kTempPrefix - 1;
constexpr size_t kTempSuffixLength = 6;  // mkstemp's XXXXXX
constexpr int kMaxLinks = 40;
}  // namespace

std::string dir_name(const std::string &path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string base_name(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string absolute_path(const std::string &path) {
  if (path.empty() || path[0] == '/') return path;
  const std::string dir = pc::current_directory();
  if (dir.empty()) return path;
  return dir + '/' + path;
}

namespace {

// The kernel's rule of protected symlinks, kept here whatever the kernel is
// set to: in a sticky directory that everyone may write (/tmp, a shared
// drop folder) a link is followed only when it belongs to the user or to
// the directory's owner, so nobody can plant a link there for another user
// to follow.
bool may_follow_in(const std::string &link, const struct stat &st) {
  struct stat dir;
  if (stat(dir_name(link).c_str(), &dir) != 0) return false;
  const bool shared = (dir.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
  return !shared || st.st_uid == geteuid() || st.st_uid == dir.st_uid;
}

// A link the rules refuse, refused as a file the user may not open (errno
// is set too, for callers that pass the failure on as pc's services do).
Fault refused() {
  errno = EACCES;
  return Fault::from_errno(EACCES);
}

}  // namespace

Result<std::string> resolve_links(std::string path, LinkRule rule) {
  bool foreign = false;  // a link of the chain belongs to another user
  for (int depth = 0; depth < kMaxLinks; ++depth) {
    struct stat st;
    const bool exists = lstat(path.c_str(), &st) == 0;
    if (!exists || !S_ISLNK(st.st_mode)) {
      // A file is never created through another user's link: that link
      // would choose where this user's new file goes.
      if (rule == LinkRule::kSave && foreign && !exists) return refused();
      return path;
    }
    if (rule != LinkRule::kAny && !may_follow_in(path, st)) return refused();
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = readlink(path.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<size_t>(n) >= link.size()) return Fault::from_errno(errno);
    link.resize(static_cast<size_t>(n));
    const std::string next =
        (link[0] == '/' || path.find('/') == std::string::npos) ? link : dir_name(path) + "/" + link;
    // A link leads a save only to what its own owner owns, so nobody can
    // point another user's save at a third file.
    struct stat to;
    if (rule == LinkRule::kSave && lstat(next.c_str(), &to) == 0 && to.st_uid != st.st_uid) return refused();
    foreign = foreign || st.st_uid != geteuid();
    path = next;
  }
  errno = ELOOP;
  return Fault::from_errno(ELOOP);
}

std::string temp_template(const std::string &target) {
  return dir_name(target) + "/" + kTempPrefix + std::to_string(getpid()) + "-XXXXXX";
}

pid_t temp_file_pid(const std::string &name) {
  if (name.compare(0, kTempPrefixLength, kTempPrefix) != 0) return 0;
  const size_t dash = name.find('-', kTempPrefixLength);
  if (dash == std::string::npos || dash == kTempPrefixLength || name.size() != dash + 1 + kTempSuffixLength) return 0;
  pid_t pid = 0;
  for (size_t i = kTempPrefixLength; i < dash; ++i) {
    if (name[i] < '0' || name[i] > '9' || pid > 99999999) return 0;
    pid = pid * 10 + (name[i] - '0');
  }
  for (size_t i = dash + 1; i < name.size(); ++i) {
    const char c = name[i];
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum) return 0;
  }
  return pid;
}

}  // namespace host
