// File services of the virtual PC beyond what the C library gives a program.
//
// replace_file() puts new contents in the place of a file in one step: a
// reader (or a program killed half-way, or a full disk) only ever sees the
// old file whole or the new file whole, never a missing or partial one.  It
// replaces only what the user may replace: a regular file that the user may
// read and write, reached through links whose targets belong to the links'
// owners; the replacement keeps the old file's owner, group and mode.
//
// read_regular_file() reads a file without ever blocking on it: anything but
// a regular file (a FIFO, a device, a directory, a socket) is refused before
// a byte is read.
//
// remove_stale_temp_files() clears away what a replacement that was killed
// half-way left behind.
#pragma once

#include <cstddef>
#include <string>

namespace pc {

// Replace the file `path` whole with `size` bytes of `data` (create it when
// it does not exist).  Refused, with nothing changed:
// - an existing file that is not a regular file, or that the user may not
//   read or may not write (a read-only file is not replaced, even though its
//   directory would allow it);
// - a symbolic link whose target (the next name it leads to, at every step
//   of a chain) exists and belongs to another user than the link;
// - a symbolic link in a sticky directory that everyone may write (/tmp)
//   that belongs neither to the user nor to the directory's owner;
// - a chain of links to no file with a link of another user in it (a file
//   is never created where another user's link says);
// - a file whose owner and group the new file cannot take over.
// A name that is a symbolic link replaces the file it points to and the link
// stays (a link of the user to no file creates that file).  The new file keeps the old
// one's owner, group and permission bits (a new file gets the usual ones for
// a created file).  Returns true when the new contents are in place; on false
// the old file is untouched and no temporary file remains.
bool replace_file(const char *path, const void *data, size_t size);

// As replace_file, refusing the same, but an existing `path` is first kept
// as `backup` (an older one replaced): the name itself is moved there, a
// link as a link, a file with its owner, group and mode, nothing of it
// read; the new file then takes the name, with the owner, group and mode
// of the file the name led to.  `path` is never missing meanwhile where the
// file system has hard links.
bool replace_file_keeping(const char *path, const char *backup, const void *data, size_t size);

enum class ReadResult {
  kOk,        // `out` holds the whole file
  kTooLarge,  // `out` holds the first `limit` bytes; the file has more
  kMissing,   // no file of that name
  kRefused,   // not a regular file, or it cannot be read
};

// Read the file `path` into `out`, at most `limit` bytes of it.  The file is
// opened without blocking and checked to be a regular file first.  A link
// in a sticky directory that everyone may write is followed only when it
// belongs to the user or to the directory's owner (else Refused).
ReadResult read_regular_file(const char *path, size_t limit, std::string &out);

// Remove the temporary files that replacements of `path` (in its directory,
// and in the directory of the file it links to, where a save may follow
// the link) left behind when their
// process was killed: only names of replace_file's own pattern, only files
// of this user, and only when the process that made them no longer runs.
void remove_stale_temp_files(const char *path);

// Which file a name leads to (links followed), as it stands now: equal for
// two names of the same regular file while it is not changed (its size and
// modification time are part of it, so a file written anew, or a new file
// that took a removed one's inode, compares unequal).
struct FileId {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  long long size = 0;
  long long mtime_ns = 0;
  bool operator<(const FileId &o) const {
    if (device != o.device) return device < o.device;
    if (inode != o.inode) return inode < o.inode;
    if (size != o.size) return size < o.size;
    return mtime_ns < o.mtime_ns;
  }
};
// False when `path` leads to no regular file.
bool file_identity(const char *path, FileId &id);

// Whether `path` can name a file: something of that name that is no
// directory exists (nothing of it is opened, so nothing can block), or an
// empty file can be created there, which is then done and told by `created`.
bool make_file_if_absent(const char *path, bool *created);

}  // namespace pc
