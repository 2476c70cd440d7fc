// Rate slots: parsing keeps to the digits a user types; anything else in a
// value (a sign, a unit, a decimal point) refuses the whole text, so a typo
// never runs a line at a rate nobody asked for.
#include "formats/rate_slots.h"

#include <charconv>

namespace formats {

namespace {

constexpr uint32_t kMaxDivisor = 65535;

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

bool is_exact_rate(uint32_t rate) {
  return rate != 0 && rate <= kUartRateClock && kUartRateClock % rate == 0 && kUartRateClock / rate <= kMaxDivisor;
}

uint16_t rate_divisor(uint32_t rate) { return is_exact_rate(rate) ? static_cast<uint16_t>(kUartRateClock / rate) : 0; }

RateSlotsResult parse_rate_slots(std::string_view text) {
  RateSlots slots = kDefaultRateSlots;
  int given = 0;
  std::string_view rest = text;
  for (;;) {
    const size_t comma = rest.find(',');
    const std::string_view item = trim_blanks(rest.substr(0, comma));
    if (given == kRateSlotCount) return {std::nullopt, "more than " + std::to_string(kRateSlotCount) + " rates"};
    if (item.empty()) return {std::nullopt, "a rate is missing"};
    uint32_t rate = 0;
    const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), rate);
    const std::string shown(item);
    if (error == std::errc::result_out_of_range)
      return {std::nullopt, "'" + shown + "' is not a rate the UART can run"};
    if (error != std::errc() || end != item.data() + item.size()) {
      return {std::nullopt, "'" + shown + "' is not a number"};
    }
    if (!is_exact_rate(rate)) {
      return {std::nullopt, "'" + shown + "' is not a rate the UART can run (115200 / n for a whole n)"};
    }
    slots[given++] = rate;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return {slots, {}};
}

std::string format_rate_slots(const RateSlots &slots) {
  std::string text;
  for (int i = 0; i < kRateSlotCount; ++i) {
    if (i) text += ',';
    text += std::to_string(slots[i]);
  }
  return text;
}

}  // namespace formats
