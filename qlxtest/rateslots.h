// The rate slots' side of the settings file (rateslots.cpp): reading the
// run's table and deciding what a save writes under `Rates=`.
#pragma once

#include <optional>
#include <string>

// The `Rates=` value of [ComSets] in `filename`, as written; empty when the
// key is not there.
std::optional<std::string> RatesInFile(const char *filename);

// Sets the run's table (SetRateSlots): --rates, else the file's `Rates=`,
// else the default; a refused `Rates=` is warned about and the default used.
void ReadRateSlots(const char *filename);

// Whether a save writes `Rates=` (its value in `*text`): for a table other
// than the default, and over a `Rates=` in the file that says otherwise, so
// the file's indexes keep meaning the rates they were chosen from.  A file
// without the key and a default table: nothing, the file stays as it was.
bool RatesToWrite(const char *filename, std::string *text);
