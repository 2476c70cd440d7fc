// Reading [ComSets]: the shared INI line rules and rate slots, then a table
// per setting.
#include "qlxrun/settings.h"

#include <optional>

#include "formats/ini_lines.h"
#include "formats/rate_slots.h"

namespace qlxrun {

namespace {

constexpr const char *kSection = "ComSets";
constexpr int kDataBits[] = {8, 7};
constexpr char kParity[] = {'N', 'O', 'E'};

// A missing key counts as 0, like an index out of range, so the result can always index a table of
// `count` entries. `count` must not exceed the table's real length.
int index_in(std::string_view text, const char *key, int count) {
  const std::optional<std::string> value = formats::find_ini_value(text, kSection, key);
  const int index = value ? formats::ini_number(*value) : 0;
  return index >= 0 && index < count ? index : 0;
}

}  // namespace

FileSettings read_settings(std::string_view ini_text) {
  FileSettings out;
  // The slots are settled before BaudRate is read, since that key is only an index into them:
  // BaudRate=1 is 4800 with the default slots.
  formats::RateSlots slots = formats::kDefaultRateSlots;
  if (const std::optional<std::string> rates = formats::find_ini_value(ini_text, kSection, "Rates")) {
    const formats::RateSlotsResult parsed = formats::parse_rate_slots(*rates);
    if (parsed.slots)
      slots = *parsed.slots;
    else
      out.warning = "rates: " + parsed.fault + " (the rates 9600, 4800, 2400, 1200 are used)";
  }
  const uint32_t rate = slots[static_cast<size_t>(index_in(ini_text, "BaudRate", formats::kRateSlotCount))];
  // DataBits=1 and ParityBits=2 give 7 and E, so 7E1. The counts 2 and 3 must follow the tables
  // above.
  out.line = pc::LineSettings{rate, formats::rate_divisor(rate), kDataBits[index_in(ini_text, "DataBits", 2)],
                              kParity[index_in(ini_text, "ParityBits", 3)], 1};
  return out;
}

}  // namespace qlxrun
