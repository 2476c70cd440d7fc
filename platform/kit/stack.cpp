// The window stack and the composition of the screen from it.
#include <algorithm>

#include "kit/kit_internal.h"
#include "pc/dos.h"

namespace kit {

namespace {
// Never destroyed: windows that are global objects of a program close in
// their destructors, which may run after any static of the kit.
std::vector<WinObj::Impl *> &stack() {
  static auto *windows = new std::vector<WinObj::Impl *>;
  return *windows;
}

bool in_shadow(const WinObj::Impl &w, int row, int col) {
  if (row == w.r2 + 1) return col >= w.c1 + 2 && col <= w.c2 + 2;
  return row >= w.r1 + 1 && row <= w.r2 && (col == w.c2 + 1 || col == w.c2 + 2);
}
}  // namespace

void stack_push(WinObj::Impl *w) {
  stack_remove(w);
  stack().push_back(w);
}

void stack_remove(WinObj::Impl *w) {
  auto &s = stack();
  s.erase(std::remove(s.begin(), s.end(), w), s.end());
}

void stack_to_front(WinObj::Impl *w) {
  auto &s = stack();
  if (std::find(s.begin(), s.end(), w) == s.end()) return;
  stack_push(w);
}

std::vector<WinObj::Impl *> stack_windows() { return stack(); }

void compose(int r1, int c1, int r2, int c2) {
  if (!pc::machine_running()) return;
  r1 = std::max(r1, 0);
  c1 = std::max(c1, 0);
  r2 = std::min(r2, pc::kRows - 1);
  c2 = std::min(c2, pc::kCols - 1);
  if (r1 > r2 || c1 > c2) return;
  pc::Screen &scr = pc::screen();
  const auto &s = stack();
  // From the front window back: the first window that holds the cell gives
  // it, and a shadow of any window in front of that one darkens it (its
  // character and kind stay).  A received byte recomposes a few cells; a
  // scrolled front window only its new bottom row (scroll_front).
  for (int row = r1; row <= r2; ++row) {
    for (int col = c1; col <= c2; ++col) {
      WinCell out{' ', static_cast<uint8_t>(kBlankAttr)};
      bool shadowed = false;
      for (auto it = s.rbegin(); it != s.rend(); ++it) {
        const WinObj::Impl *w = *it;
        if (!w->visible) continue;
        if (row >= w->r1 && row <= w->r2 && col >= w->c1 && col <= w->c2) {
          out = w->cell(row - w->r1, col - w->c1);
          break;
        }
        if (w->shadow && in_shadow(*w, row, col)) shadowed = true;
      }
      if (shadowed) out.attr = static_cast<uint8_t>(kShadowAttr);
      scr.put(row, col, pc::Cell{out.ch, out.attr}, out.kind);
    }
  }
}

bool scroll_front(const WinObj::Impl *w, int r1, int c1, int r2, int c2) {
  if (!pc::machine_running()) return false;
  if (r1 < 0 || c1 < 0 || r2 >= pc::kRows || c2 >= pc::kCols || r1 >= r2 || c1 > c2) return false;
  const auto &s = stack();
  auto front = std::find_if(s.rbegin(), s.rend(), [](const WinObj::Impl *v) { return v->visible; });
  if (front == s.rend() || *front != w) return false;
  // The front window gives every cell of its own on the screen, so its
  // rows move up as they are; only the new bottom row is composed.
  pc::Screen &scr = pc::screen();
  const auto n = static_cast<size_t>(c2 - c1 + 1);
  for (int row = r1; row < r2; ++row) {
    std::copy_n(&scr.cells[row + 1][c1], n, &scr.cells[row][c1]);
    std::copy_n(&scr.kind[row + 1][c1], n, &scr.kind[row][c1]);
  }
  compose(r2, c1, r2, c2);
  return true;
}

void compose_all() { compose(0, 0, pc::kRows - 1, pc::kCols - 1); }

}  // namespace kit
