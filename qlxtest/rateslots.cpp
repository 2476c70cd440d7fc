// The rate slots of the baud rate table: what stands in them for this run,
// the labels the dialog and the summary show for them, and their key in the
// settings file.
//
// Where a run's table comes from: --rates on the command line (checked by
// the platform before the program starts) wins; else `Rates=` in section
// [ComSets] of the settings file; else the default 9600, 4800, 2400, 1200.
// A `Rates=` the parser refuses leaves the default table in place and is
// named in a warning the user reads once the screen is given back; nothing
// else of the file is affected by it.
#include <cstdio>
#include <cstring>
#include <string>

#include "pc/program.h"
#include "pc/program_run.h"
#include "qlxtest/comtables.h"
#include "qlxtest/profile.h"
#include "qlxtest/rateslots.h"

const char *const ratesKey = "Rates";

namespace {

// Six digits at most (115200), and the end of text.
constexpr size_t kRateLabelSize = 8;
char g_rate_labels[formats::kRateSlotCount][kRateLabelSize] = {"9600", "4800", "2400", "1200"};

// A value no settings file line can hold: the key is absent.
constexpr const char kAbsent[] = "\x01";

}  // namespace

const char *const C_BaudRateStr[kBaudRateLabels] = {g_rate_labels[0], g_rate_labels[1], g_rate_labels[2],
                                                    g_rate_labels[3]};

void SetRateSlots(const formats::RateSlots &slots) {
  G_RateSlots = slots;
  for (size_t i = 0; i < slots.size(); ++i)
    std::snprintf(g_rate_labels[i], kRateLabelSize, "%u", static_cast<unsigned>(slots[i]));
}

std::optional<std::string> RatesInFile(const char *filename) {
  char text[256];
  getProfileString(section, ratesKey, kAbsent, text, sizeof text, filename);
  if (std::strcmp(text, kAbsent) == 0) return std::nullopt;
  return std::string(text);
}

void ReadRateSlots(const char *filename) {
  formats::RateSlots slots = formats::kDefaultRateSlots;
  if (const std::optional<std::string> text = RatesInFile(filename)) {
    const formats::RateSlotsResult parsed = formats::parse_rate_slots(*text);
    if (parsed.slots) {
      slots = *parsed.slots;
    } else {
      pc::warn_user(std::string(kQlxProgram.name) + ": " + filename + ": " + ratesKey + "=" + *text + " refused (" +
                    parsed.fault + "); the baud rates are " + formats::format_rate_slots(formats::kDefaultRateSlots));
    }
  }
  if (const std::optional<pc::RateTable> given = pc::command_line_rate_slots()) slots = *given;
  SetRateSlots(slots);
}

bool RatesToWrite(const char *filename, std::string *text) {
  *text = formats::format_rate_slots(G_RateSlots);
  const std::optional<std::string> in_file = RatesInFile(filename);
  if (in_file) {
    const formats::RateSlotsResult said = formats::parse_rate_slots(*in_file);
    return !said.slots || *said.slots != G_RateSlots;
  }
  return G_RateSlots != formats::kDefaultRateSlots;
}
