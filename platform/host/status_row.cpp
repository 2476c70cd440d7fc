/*
 * Builds the status row as one string: port, wire name, line settings when known, DTR and RTS,
 * modem inputs, rx and tx counts. Only the wire name gives way when space is short.
 */
#include "host/status_row.h"

#include <algorithm>

namespace host {

namespace {

struct Input {
  const char *name;
  uint8_t bit;
};
constexpr Input kInputs[] = {{"CTS", 0x10}, {"DSR", 0x20}, {"DCD", 0x80}, {"RI", 0x40}};

const char *on_off(bool on) { return on ? "1" : "0"; }

}  // namespace

std::string frame_text(const pc::LineSettings &s) {
  return std::to_string(s.rate) + " " + std::to_string(s.data_bits) + s.parity + std::to_string(s.stop_bits);
}

std::string status_row_text(const LineStatus &status, size_t width) {
  std::string frame = status.settings ? " " + frame_text(*status.settings) : "";
  std::string lines = std::string(" DTR=") + on_off(status.dtr) + " RTS=" + on_off(status.rts);
  // Without input states each entry shows "-", which keeps unknown apart from 0.
  for (const Input &in : kInputs)
    lines += std::string(" ") + in.name + "=" + (status.inputs ? on_off(*status.inputs & in.bit) : "-");
  const std::string counts = " rx " + std::to_string(status.rx) + " tx " + std::to_string(status.tx);
  const std::string dots = "...";
  const size_t fixed = status.port.size() + 1 + frame.size() + lines.size() + counts.size();
  std::string name = status.wire;
  if (fixed + name.size() > width) {
    // The name keeps its tail: width 80, fixed 60 and a 30-character name give room 17, so the
    // dots and 17 characters fill the row. At room 0 only the dots remain, and the row may exceed
    // width.
    const size_t room = width > fixed + dots.size() ? width - fixed - dots.size() : 0;
    name = dots + name.substr(name.size() - std::min(room, name.size()));
  }
  return status.port + " " + name + frame + lines + counts;
}

}  // namespace host
