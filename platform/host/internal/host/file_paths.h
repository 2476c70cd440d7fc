// Path helpers of the file services (dosfile.h) and of the host modules that
// keep a name to open later: the parts of a path, a path made absolute, the
// links a name leads through, and the names of replace_file's temporary
// files.
//
// A temporary file is named ".qlxtmp-PID-XXXXXX" in the directory of the
// file it will replace: PID is the process that made it, so a later start
// can tell a file whose maker was killed (and remove it) from one that a
// running save still writes.
#pragma once

#include <string>
#include <sys/types.h>

#include "host/fault.h"

namespace host {

std::string dir_name(const std::string &path);
std::string base_name(const std::string &path);

// `path` fixed against the current directory: a relative name gets the
// directory in front, so it still names the same file after the program
// changes its directory (the file pick dialog walks the tree).  An empty or
// absolute path, or one whose directory cannot be read, comes back as it is.
std::string absolute_path(const std::string &path);

enum class LinkRule {
  kAny,   // follow every link
  kOpen,  // to read: the rule of shared directories below
  kSave,  // to write: every rule below
};

// Follow symbolic links from `path` to the name of the file itself (which
// need not exist).  A fault with errno EACCES on a link the rule refuses,
// ELOOP on a loop, or the errno of a link that cannot be read.  The rules,
// checked at every link of a chain:
// - in a sticky directory that everyone may write, a link is followed only
//   when it belongs to the user or to the directory's owner (Open, Save);
// - a link leads only to a file of the link's own owner (Save);
// - a file that does not exist is not created through a link of another
//   user (Save: the chain then leads nowhere).
// Only the last name of `path` is looked at; its directories are taken as
// they are.
Result<std::string> resolve_links(std::string path, LinkRule rule);

// The mkstemp template of a temporary file beside `target`, and the pid a
// temporary file name carries (0 when the name is not of that pattern).
std::string temp_template(const std::string &target);
pid_t temp_file_pid(const std::string &name);

// pc::replace_file's routine (see dosfile.h for what it refuses), for the
// host's own files too.  `durable` flushes the file and its directory to the
// disk before and after the rename (a user's file); a file written many
// times a second that only needs to be whole (the screen dump) leaves it.
// `mode` >= 0 is the new file's mode whatever the old one's was.  With
// `backup`, an existing name itself becomes that name (see dosfile.h,
// replace_file_keeping).  A fault carries the errno of the step that
// failed (0 for a name or a file it refuses without asking the system).
struct ReplaceHow {
  bool durable = true;
  int mode = -1;
  const char *backup = nullptr;
};
Fault replace_whole(const char *path, const void *data, size_t size, const ReplaceHow &how);

}  // namespace host
