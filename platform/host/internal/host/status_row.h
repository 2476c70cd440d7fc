// The line status row: what the terminal's 26th row shows of the port in
// use while its wire is up, e.g.
//
//   COM1 /dev/ttyUSB0 115200 8N1 DTR=1 RTS=1 CTS=1 DSR=0 DCD=1 RI=0 rx 1234 tx 56
//
// the port, the wire, the frame the host set on it, DTR and RTS as the UART
// drives them, the far end's CTS, DSR, DCD and RI (1 on, 0 off; "-" for a
// wire that has no such lines, or none reported yet), and the bytes
// received from and sent to the wire.  Pure: the facts in, the text out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "pc/serial_line.h"

namespace host {

// PC text attribute of the row: black on light grey, a status bar.
constexpr uint8_t kStatusAttr = 0x70;

struct LineStatus {
  std::string port;  // "COM1"
  std::string wire;  // as the user named it
  std::optional<pc::LineSettings> settings;
  bool dtr = false, rts = false;
  std::optional<uint8_t> inputs;  // MSR bits (CTS 0x10, DSR 0x20, RI 0x40, DCD 0x80); empty: "-"
  uint64_t rx = 0, tx = 0;
};

// "115200 8N1"
std::string frame_text(const pc::LineSettings &s);

// The row within `width` columns where it can be: a long wire name loses
// its start to "...", never the lines or the counts.
std::string status_row_text(const LineStatus &status, size_t width);

}  // namespace host
