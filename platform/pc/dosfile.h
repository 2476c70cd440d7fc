// File services of the virtual PC beyond what the C library gives a program.
//
// replace_file() puts new contents in the place of a file in one step: a
// reader (or a program killed half-way, or a full disk) only ever sees the
// old file whole or the new file whole, never a missing or partial one.
#pragma once

#include <cstddef>

namespace pc {

// Replace the file `path` whole with `size` bytes of `data` (create it when
// it does not exist).  A name that is a symbolic link replaces the file it
// points to and the link stays.  The new file keeps the old one's
// permission bits (a new file gets the usual ones for a created file).
// Returns true when the new contents are in place; on false the old file is
// untouched and no temporary file remains.
bool replace_file(const char *path, const void *data, size_t size);

}  // namespace pc
