// Reading the files qlxrun is given (the script, the settings, the hot
// keys) and writing its report: only regular files are read, opened without
// blocking, up to a limit; a report replaces its file in one step (written
// beside it, then renamed), so a reader never sees half of one.
#pragma once

#include <cstddef>
#include <string>

namespace qlxrun {

enum class ReadStatus { ok, missing, refused, too_large };

struct FileText {
  ReadStatus status = ReadStatus::ok;
  std::string data;    // ok, too_large: the first `limit` bytes
  std::string reason;  // missing, refused: why, in words
};

FileText read_text_file(const std::string &path, size_t limit);

// Empty, or why the file could not be written.
std::string replace_text_file(const std::string &path, const std::string &data);

// Writes all of `data` to `fd`, retrying short writes; false on an error.
bool write_all(int fd, const char *data, size_t n);

}  // namespace qlxrun
