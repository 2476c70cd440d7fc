// The four rate slots: the line rates behind the settings' baud rate indexes
// 0-3.  The 8250 divides its 1.8432 MHz clock by 16 and then by the divisor
// latch, so the rates it can run are exactly 115200 / n for a whole n from 1
// to 65535; a slot holds only such a rate, and its divisor is 115200 / rate.
//
// The text form is what the settings file's `Rates=` key and `--rates` take:
// one to four decimal rates separated by commas, blanks around each allowed;
// slots not given keep their default.  parse_rate_slots says what is wrong
// with a text it refuses, in words fit for a message after "rates: ".
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace formats {

constexpr uint32_t kUartRateClock = 115200;
constexpr int kRateSlotCount = 4;
using RateSlots = std::array<uint32_t, kRateSlotCount>;
// The table a settings file without `Rates=` runs on.
constexpr RateSlots kDefaultRateSlots = {9600, 4800, 2400, 1200};

// True when the 8250 can run `rate` exactly (115200 / n, n in 1..65535).
bool is_exact_rate(uint32_t rate);
// The divisor latch value for an exact rate; 0 for any other.
uint16_t rate_divisor(uint32_t rate);

struct RateSlotsResult {
  std::optional<RateSlots> slots;  // empty when refused
  std::string fault;               // why, when refused
};
RateSlotsResult parse_rate_slots(std::string_view text);

// "115200,57600,38400,19200": the form parse_rate_slots reads back.
std::string format_rate_slots(const RateSlots &slots);

}  // namespace formats
