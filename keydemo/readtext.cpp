#include "keydemo/readtext.h"

#include <cstring>
#include <string>

namespace {

constexpr size_t kPasswordMax = 8;

struct Failure {
  int16_t result;
  const char *text;
};

// KEYPAD_GetPassStr's failures.
constexpr Failure kFailures[] = {
    {-1, "(cancelled)"},  // Esc on the PC keyboard
    {-2, "(no reply)"},   // the time-out
    {-3, "(bad reply)"},  // a rejected frame
};

constexpr bool texts_fit() {
  for (const Failure &f : kFailures) {
    if (std::char_traits<char>::length(f.text) >= READTEXT_SIZE) return false;
  }
  return kPasswordMax < READTEXT_SIZE;
}
static_assert(texts_fit(), "READTEXT_SIZE holds every text and its zero");

char shown(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b < 0x20 || b == 0x7F ? '.' : c;
}

}  // namespace

void READ_ResultText(int16_t Result, const char *Str, char *text) {
  if (Result == 0) {
    const size_t n = strnlen(Str, kPasswordMax);
    for (size_t i = 0; i < n; ++i) text[i] = shown(Str[i]);
    text[n] = 0;
    return;
  }
  // A failure the table does not know (the read gives none) is still no
  // password: it reads as a rejected reply.
  const char *failure = kFailures[2].text;
  for (const Failure &f : kFailures) {
    if (f.result == Result) failure = f.text;
  }
  std::strcpy(text, failure);
}
