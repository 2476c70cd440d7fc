// Arbitrary terminal input at arbitrary times: the decoder never crashes,
// yields only codes a PC keyboard can give, reports sane mouse presses and
// deadlines, and has nothing pending once a long silence has passed.
//
// Input: the first byte picks the escape delay (0-63 ms); then pairs of a
// step byte and a data byte.  A step byte below 0xF0 moves the clock on by
// its value in ms and feeds the data byte; 0xF0-0xFE only moves the clock
// on (by data byte x 100 ms) and calls timeout(); 0xFF moves it back (the
// host's clock should not, but the decoder must not care).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "host/key_decoder.h"

namespace {

const std::set<uint16_t> &valid_codes() {
  static const std::set<uint16_t> codes = [] {
    const std::vector<uint16_t> all = host::keys::all_codes();
    return std::set<uint16_t>(all.begin(), all.end());
  }();
  return codes;
}

void check(bool ok, const char *what) {
  if (!ok) {
    std::fprintf(stderr, "key decoder: %s\n", what);
    std::abort();
  }
}

void check_events(const std::vector<host::InputEvent> &events) {
  for (const host::InputEvent &e : events) {
    if (e.kind == host::InputEvent::kKey) {
      check(valid_codes().count(e.key) == 1, "a code no PC keyboard gives");
    } else {
      check(e.kind == host::InputEvent::kMousePress, "an unknown event kind");
      check(e.button >= 0 && e.button <= 2, "a mouse button out of range");
      check(e.row >= 0 && e.col >= 0, "a negative mouse position");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const int delay = data[0] & 0x3F;
  host::KeyDecoder decoder(delay);
  std::vector<host::InputEvent> events;
  uint64_t now = uint64_t{1} << 40;
  uint64_t latest = now;
  for (size_t i = 1; i + 1 < size; i += 2) {
    const uint8_t step = data[i], byte = data[i + 1];
    if (step < 0xF0) {
      now += step;
      decoder.feed(byte, now, events);
    } else if (step < 0xFF) {
      now += uint64_t{byte} * 100;
      decoder.timeout(now, events);
    } else {
      now -= byte;
    }
    if (now > latest) latest = now;
    const int64_t deadline = decoder.pending_deadline(now);
    check(deadline >= -1 && deadline <= delay, "a deadline beyond the escape delay");
    check_events(events);
    events.clear();
  }
  now = latest + static_cast<uint64_t>(delay) + 1;
  decoder.timeout(now, events);
  check_events(events);
  check(decoder.pending_deadline(now) == -1, "still pending after the delay passed");
  return 0;
}
