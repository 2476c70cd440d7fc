// Text keypad-sim prints on its terminal, made safe to print: bytes that
// came from outside (a typed password, the wire's bytes, a wire's name or
// reason) may hold Esc or other control bytes, which a terminal would act
// on instead of showing them (Esc a b shows as b).  Every byte outside
// printable ASCII is shown as \xhh instead, so the line reads as typed.
#pragma once

#include <string>
#include <string_view>

namespace keypad {

// `text` with every byte below 0x20, 0x7F and every byte of 0x80 or above
// written as \xhh (two lower-case hex digits); the rest as it is.  Applied
// to every line printed, so none reaches the terminal raw; a line that
// quoted() made passes unchanged.
std::string escape_controls(std::string_view text);

// `text` between double quotes, as a C string literal writes it: the bytes
// escape_controls() escapes, and \ and " with a backslash in front.
std::string quoted(std::string_view text);

}  // namespace keypad
