// The screen dump: every presented frame, as a file that tests read.
//
// Layout (4004 bytes): bytes 0-3999 the 25 rows of 80 cells, each the
// character byte then the attribute byte, as in text video memory; then the
// cursor row, the cursor column (0-based), 1 if the cursor is shown else 0,
// 1 if blinking is on else 0.  Each frame that differs from the last one
// written replaces the file whole: written to a temporary file in the same
// directory, then renamed over it, so a reader never sees half a frame.
// The file is the owner's alone (mode 0600): it holds what the screen
// shows, passwords included.  A
// relative name is taken in the working directory at construction, however
// the program changes directory afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "pc/screen.h"

namespace host {

constexpr size_t kDumpSize = pc::kRows * pc::kCols * 2 + 4;
using DumpBytes = std::array<uint8_t, kDumpSize>;

DumpBytes encode_dump(const pc::Screen &screen);

class ScreenDump {
 public:
  explicit ScreenDump(std::string path);
  // Writes the frame unless it equals the last one written.  Returns false
  // when writing failed (the next frame tries again).
  bool write(const pc::Screen &screen);
  // The same for a frame already encoded.
  bool write_bytes(const DumpBytes &bytes);
  const std::string &path() const { return path_; }

 private:
  bool replace_file(const DumpBytes &bytes);

  std::string path_;
  DumpBytes last_{};
  bool have_last_ = false;
  bool warned_ = false;
};

}  // namespace host
