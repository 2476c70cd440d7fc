/*
 * Checks the text form of a table of four baud rates, in both directions, and the divisor
 * arithmetic that decides which rates are allowed. One table of texts drives the parser, each row
 * giving either the slots expected or a part of the refusal message. A second table fixes the
 * divisors on their own, and a last test sends a table through the formatter and back through the
 * parser. The tests share constants only, so they can run in any order.
 */
#include "formats/rate_slots.h"

#include <gtest/gtest.h>

namespace {

using formats::RateSlots;

// One text for the parser. The accepted flag decides which of the two fields after it is compared.
struct RateCase {
  const char *text;
  bool accepted;
  // Slots the text leaves out keep their defaults: "14400,300" replaces the first two of
  // 9600,4800,2400,1200 and gives 14400,300,2400,1200.
  RateSlots slots;    // when accepted
  const char *fault;  // a part of the message, when refused
};

// clang-format off
const RateCase kRateCases[] = {
    {"115200,57600,38400,19200", true,  {115200, 57600, 38400, 19200}, ""},
    {"115200",                   true,  {115200, 4800, 2400, 1200},    ""},
    {"14400,300",                true,  {14400, 300, 2400, 1200},      ""},
    {" 57600 , 38400\t",         true,  {57600, 38400, 2400, 1200},    ""},
    {"2,9600,4800,1200",         true,  {2, 9600, 4800, 1200},         ""},   // 115200 / 57600
    {"0",                        false, {},                            "'0' is not a rate"},
    {"7",                        false, {},                            "'7' is not a rate"},
    {"1",                        false, {},                            "'1' is not a rate"},  // divisor 115200 > 65535
    {"115201",                   false, {},                            "'115201' is not a rate"},
    {"999999",                   false, {},                            "'999999' is not a rate"},
    {"99999999999",              false, {},                            "not a rate"},
    {"",                         false, {},                            "missing"},
    {"   ",                      false, {},                            "missing"},
    {"9600,,2400",               false, {},                            "missing"},
    {"9600,",                    false, {},                            "missing"},
    {"1200,2400,4800,9600,19200", false, {},                           "more than 4"},
    {"9600baud",                 false, {},                            "'9600baud' is not a number"},
    {"-9600",                    false, {},                            "not a number"},
    {"+9600",                    false, {},                            "not a number"},
    {"96 00",                    false, {},                            "not a number"},
    {"0x2580",                   false, {},                            "not a number"},
};
// clang-format on

TEST(RateSlots, ParsesTheTextFormAndRefusesWhatTheUartCannotRun) {
  for (const RateCase &c : kRateCases) {
    SCOPED_TRACE(c.text);
    const auto result = formats::parse_rate_slots(c.text);
    // Stops at a wrong verdict, because the next step reads the slots, which a refusal does not
    // have.
    ASSERT_EQ(result.slots.has_value(), c.accepted) << result.fault;
    if (c.accepted) {
      EXPECT_EQ(*result.slots, c.slots);
    } else {
      EXPECT_NE(result.fault.find(c.fault), std::string::npos) << result.fault;
    }
  }
}

// The divisor is 115200 / rate and must be whole and fit 16 bits, so 300 gives 384 and 2 gives
// 57600. A result of 0 marks a rate that cannot run: 115200 / 7 leaves a remainder, 115201 is
// above the clock, and rate 0 has no quotient.
TEST(RateSlots, DivisorIsTheClockOverTheRate) {
  struct {
    uint32_t rate;
    uint16_t divisor;
  } const cases[] = {{115200, 1}, {57600, 2}, {38400, 3}, {19200, 6}, {14400, 8}, {9600, 12}, {4800, 24},
                     {2400, 48},  {1200, 96}, {300, 384}, {2, 57600}, {7, 0},     {0, 0},     {115201, 0}};
  for (const auto &c : cases) EXPECT_EQ(formats::rate_divisor(c.rate), c.divisor) << c.rate;
}

// The formatter writes no blanks and names all four slots, so the parser fills in no default when
// it reads the text back.
TEST(RateSlots, FormatReadsBack) {
  const RateSlots slots = {115200, 57600, 38400, 19200};
  EXPECT_EQ(formats::format_rate_slots(slots), "115200,57600,38400,19200");
  EXPECT_EQ(formats::parse_rate_slots(formats::format_rate_slots(slots)).slots, slots);
  EXPECT_EQ(formats::format_rate_slots(formats::kDefaultRateSlots), "9600,4800,2400,1200");
}

}  // namespace
