// The line settings of qlxtest's settings file, read as qlxtest reads them:
// section [ComSets], keys BaudRate, DataBits and ParityBits, each an index
// into qlxtest's label tables (the rate slots, by default 9600 4800 2400
// 1200, or those of `Rates=`; data bits 8 7; parity None Odd Even), one stop
// bit.  An index outside its table counts as 0; ComPort is not looked at
// (the wire is named on the command line).  A `Rates=` value that is not
// four exact rates leaves the default slots, with a warning.
#pragma once

#include <string>
#include <string_view>

#include "pc/serial_line.h"

namespace qlxrun {

struct FileSettings {
  pc::LineSettings line{};
  std::string warning;  // empty, or what was wrong with `Rates=`
};

// From the file's text (an empty text: the defaults, 9600 8N1).
FileSettings read_settings(std::string_view ini_text);

}  // namespace qlxrun
