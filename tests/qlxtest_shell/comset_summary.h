// The settings summary line GetComSetStr makes for the given indexes into
// the port, rate, data bits and parity tables; shared by the English and
// Chinese summary tests.
#pragma once

#include <cstdint>
#include <string>

#include "qlxtest/comport.h"

namespace shelltest {

inline std::string Summary(int port, int baud, int data, int parity) {
  COMPORT c;
  c.PortIndex = static_cast<int16_t>(port);
  c.BaudIndex = static_cast<int16_t>(baud);
  c.DataBitsIndex = static_cast<int16_t>(data);
  c.ParityIndex = static_cast<int16_t>(parity);
  char buf[80];
  c.GetComSetStr(buf);
  return buf;
}

}  // namespace shelltest
