// What the presenter spends on a frame before ncurses writes anything: the
// layout of screen memory into glyphs (code page 437, or GB2312 pairs in the
// Chinese build) and the scan for glyphs that changed.  A received byte on
// the test screen changes two cells; the whole path must stay far below the
// 2 ms latency budget.
#include <benchmark/benchmark.h>

#include <clocale>

#include "host/frame.h"
#include "host/gb2312_text.h"
#include "pc/screen.h"

namespace {

pc::Screen desktop(bool chinese) {
  pc::Screen s;
  for (int r = 0; r < pc::kRows; ++r)
    for (int c = 0; c < pc::kCols; ++c) s.at(r, c) = pc::Cell{0xB2, 0x17};
  const char *title = chinese ? "QLX \xCD\xA8\xD3\xC3\xB2\xE2\xCA\xD4\xB3\xCC\xD0\xF2 (\xB0\xE6\xB1\xBE 1.10)"
                              : "QLX Test Program (Version 1.20)";
  for (int i = 0; title[i]; ++i) s.at(0, 25 + i) = pc::Cell{static_cast<uint8_t>(title[i]), 0x3E};
  // Rows of text, as the test screen's cells (hex over character).
  for (int r = 3; r < 23; ++r)
    for (int c = 1; c < 79; ++c)
      s.at(r, c) = pc::Cell{static_cast<uint8_t>(chinese && (c & 1) ? 0xB2 : 'A' + c % 26), 0x1E};
  return s;
}

void BM_Layout(benchmark::State &state) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  const bool chinese = state.range(0) != 0;
  pc::Screen s = desktop(chinese);
  host::Gb2312Converter conv;
  host::Frame f;
  for (auto _ : state) {
    host::layout_frame(s, chinese ? &conv : nullptr, f);
    benchmark::DoNotOptimize(f);
  }
  state.SetLabel(chinese ? "GB2312 pairs" : "code page 437");
}
BENCHMARK(BM_Layout)->Arg(0)->Arg(1);

void BM_ByteArrivesLayoutAndScan(benchmark::State &state) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  const bool chinese = state.range(0) != 0;
  pc::Screen s = desktop(chinese);
  host::Gb2312Converter conv;
  host::Frame before, now;
  host::layout_frame(s, chinese ? &conv : nullptr, before);
  uint8_t v = 0;
  for (auto _ : state) {
    s.at(10, 40).ch = static_cast<uint8_t>('0' + (++v & 7));
    s.at(11, 40).ch = static_cast<uint8_t>('a' + (v & 7));
    host::layout_frame(s, chinese ? &conv : nullptr, now);
    int changed = 0;
    host::for_each_changed(before, now, [&](int, int, const host::Glyph &) { ++changed; });
    benchmark::DoNotOptimize(changed);
    before = now;
  }
  state.SetLabel(chinese ? "GB2312 pairs" : "code page 437");
}
BENCHMARK(BM_ByteArrivesLayoutAndScan)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
