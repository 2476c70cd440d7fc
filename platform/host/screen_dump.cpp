#include "host/screen_dump.h"

#include <cerrno>
#include <cstring>

#include "host/file_paths.h"
#include "host/warnings.h"

namespace host {

DumpBytes encode_dump(const pc::Screen &screen) {
  DumpBytes out{};
  size_t i = 0;
  for (int r = 0; r < pc::kRows; ++r)
    for (int c = 0; c < pc::kCols; ++c) {
      out[i++] = screen.cells[r][c].ch;
      out[i++] = screen.cells[r][c].attr;
    }
  out[i++] = static_cast<uint8_t>(screen.cursor_row);
  out[i++] = static_cast<uint8_t>(screen.cursor_col);
  out[i++] = screen.cursor_visible ? 1 : 0;
  out[i++] = screen.blink ? 1 : 0;
  return out;
}

// The program may change its working directory later (the file pick dialog
// walks the tree), so a relative name is fixed to the directory it was
// named in.
ScreenDump::ScreenDump(std::string path) : path_(absolute_path(path)) {}

bool ScreenDump::write(const pc::Screen &screen) { return write_bytes(encode_dump(screen)); }

bool ScreenDump::write_bytes(const DumpBytes &bytes) {
  if (have_last_ && bytes == last_) return true;
  if (!replace_file(bytes)) return false;
  last_ = bytes;
  have_last_ = true;
  return true;
}

// Through the routine of the user's files, so the dump follows the same
// rules (never a device, a FIFO or a file of another user replaced; no
// temporary file left), but mode 0600 whatever the old file's was (the dump
// holds what the screen shows, passwords typed into a form included) and no
// flush to the disk: it is written up to 60 times a second.
bool ScreenDump::replace_file(const DumpBytes &bytes) {
  const Fault fault = replace_whole(path_.c_str(), bytes.data(), bytes.size(), ReplaceHow{false, 0600});
  if (!fault) return true;
  if (!warned_) {
    warned_ = true;
    warn("QLX_VIDEO: cannot write " + path_ + ": " + fault.text());
  }
  return false;
}

}  // namespace host
