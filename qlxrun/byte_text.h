// Bytes as a failure line shows them: "7 bytes 45 52 52 4F 52 0D 0A
// \"ERROR\\r\\n\"" -- the count, the hex of each, and the same bytes as a
// quoted text with C-style escapes for all but printable ASCII.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qlxrun {

// "\"ERROR\\r\\n\"": printable ASCII as it is (\" and \\ escaped), \r \n
// \t \0 \e by name, other bytes as \xHH.
std::string quoted_bytes(const uint8_t *data, size_t n);

// "nothing", "1 byte 41 \"A\"", "7 bytes 45 ... \"ERROR\\r\\n\"": `shown`
// holds the first of `count` bytes; when it holds fewer, "..." marks the
// cut in both forms.
std::string got_bytes(size_t count, const std::vector<uint8_t> &shown);

}  // namespace qlxrun
