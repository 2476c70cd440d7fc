// WinMenu: the menu bar and its pull-down menus.
//
// A menu is a window with items at inner positions.  A bar title may carry a
// pull-down menu; the pull-down's window stays on the stack hidden and is
// shown on top while it is pulled down.  The highlighted item is drawn in the
// selection bar attribute over the width of its label; the other items in
// the interior attribute with their hot letter in the hot-letter attribute.
#include <algorithm>
#include <string>
#include <vector>

#include "kit/kit_internal.h"

namespace key = kit::key;

struct WinMenu::Impl {
  struct Item {
    int row = 0, col = 0;
    std::string label;
    int hot = 0;
    int number = 0;
    WinMenu *sub = nullptr;
  };
  WinObj window;
  bool hidden = false;
  int type = 0;
  bool movable = true;
  int hotattr = 0x74;
  int barattr = 0x1F;
  std::vector<Item> items;
  int current = 0;  // highlighted item of a pull-down

  WinObj::Impl &w() { return *window.impl(); }

  int hot_index(const Item &it) const {
    for (size_t i = 0; i < it.label.size(); ++i) {
      if (kit::ascii_upper(static_cast<unsigned char>(it.label[i])) == it.hot) return static_cast<int>(i);
    }
    return -1;
  }

  void draw_item(int i, bool selected) {
    const Item &it = items[static_cast<size_t>(i)];
    WinObj::Impl &win = w();
    win.put_text(it.row, it.col, it.label.c_str(), static_cast<int>(it.label.size()),
                 selected ? barattr : win.interior);
    const int h = hot_index(it);
    if (!selected && h >= 0) win.put_cell_attr(it.row, it.col + h, hotattr);
  }

  void draw_all(int selected) {
    for (int i = 0; i < static_cast<int>(items.size()); ++i) draw_item(i, i == selected);
  }

  int find_number(int number) const {
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].sub == nullptr && items[i].number == number) return static_cast<int>(i);
    }
    return -1;
  }

  // The item whose hot letter is the key's character, in either case.
  int find_hot(int code) const {
    const int ch = kit::ascii_upper(code & 0xFF);
    if (ch <= 0x20 || ch > 0x7E) return -1;
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].hot == ch) return static_cast<int>(i);
    }
    return -1;
  }

  // The item at a screen position, or -1.
  int find_at(int srow, int scol) {
    WinObj::Impl &win = w();
    if (!win.open || !win.visible) return -1;
    const int row = srow - win.screen_row(0), col = scol - win.screen_col(0);
    for (size_t i = 0; i < items.size(); ++i) {
      const Item &it = items[i];
      if (row == it.row && col >= it.col && col < it.col + static_cast<int>(it.label.size()))
        return static_cast<int>(i);
    }
    return -1;
  }

  void pull_down() {
    WinObj::Impl &win = w();
    if (!win.open) return;
    current = std::clamp(current, 0, std::max(0, static_cast<int>(items.size()) - 1));
    draw_all(current);
    win.visible = true;
    kit::stack_to_front(&win);
    win.refresh_all();
  }

  void put_away() {
    WinObj::Impl &win = w();
    if (!win.open || !hidden || !win.visible) return;
    win.visible = false;
    kit::compose(win.r1, win.c1, win.r2 + 1, win.c2 + 2);
  }

  int run(int start);
};

WinMenu::WinMenu() : impl_(new Impl) {}
WinMenu::~WinMenu() { delete impl_; }

void WinMenu::set_hidden(bool hidden) { impl_->hidden = hidden; }
void WinMenu::set_type(int type) { impl_->type = type; }
void WinMenu::set_movable(bool movable) { impl_->movable = movable; }
WinObj &WinMenu::window() { return impl_->window; }

int WinMenu::open(int row1, int col1, int row2, int col2, int border, int interior, int border_attr) {
  impl_->window.close();
  impl_->items.clear();
  impl_->current = 0;
  impl_->w().visible = !impl_->hidden;
  const int ok = impl_->window.open(row1, col1, row2, col2, border, interior, border_attr);
  if (!ok) impl_->w().visible = true;
  return ok;
}

void WinMenu::set_hotattr(int attr) { impl_->hotattr = attr & 0xFF; }
void WinMenu::set_barattr(int attr) { impl_->barattr = attr & 0xFF; }

void WinMenu::item(int row, int col, const char *label, int hot, int number) {
  Impl::Item it;
  it.row = row;
  it.col = col;
  it.label = label ? label : "";
  it.hot = kit::ascii_upper(hot & 0xFF);
  it.number = number;
  impl_->items.push_back(it);
  impl_->draw_item(static_cast<int>(impl_->items.size()) - 1, false);
}

void WinMenu::submenu(int row, int col, const char *label, int hot, WinMenu *menu) {
  item(row, col, label, hot, 0);
  impl_->items.back().sub = menu;
}

int WinMenu::read(int start) { return impl_->run(start); }

int WinMenu::Impl::run(int start) {
  if (!w().open || items.empty()) return -27;
  window.to_front();
  const int n = static_cast<int>(items.size());
  int sel = 0;
  if (start >= 0) {
    for (int i = 0; i < n; ++i) {
      WinMenu *sub = items[static_cast<size_t>(i)].sub;
      if (sub == nullptr && items[static_cast<size_t>(i)].number == start) sel = i;
      if (sub != nullptr && sub->impl_->find_number(start) >= 0) sel = i;
    }
  }
  WinMenu *open_sub = nullptr;
  draw_all(sel);

  auto close_sub = [&] {
    if (open_sub) open_sub->impl_->put_away();
    open_sub = nullptr;
  };
  auto select = [&](int i) {
    draw_item(sel, false);
    sel = (i % n + n) % n;
    draw_item(sel, true);
  };
  auto open_selected = [&] {
    close_sub();
    open_sub = items[static_cast<size_t>(sel)].sub;
    if (open_sub == nullptr) return;
    // Every opening starts on the read's start item or the first one, never
    // where an earlier opening left the highlight.
    Impl &sub = *open_sub->impl_;
    sub.current = std::max(0, sub.find_number(start));
    sub.pull_down();
  };
  auto finish = [&](int result) {
    close_sub();
    draw_all(-1);
    return result;
  };

  for (;;) {
    const kit::Event e = kit::wait_event(true);
    if (e.mouse) {
      if (open_sub) {
        Impl &sub = *open_sub->impl_;
        const int k = sub.find_at(e.row, e.col);
        if (k >= 0) {
          sub.current = k;
          return finish(sub.items[static_cast<size_t>(k)].number);
        }
      }
      const int i = find_at(e.row, e.col);
      if (i < 0) continue;
      select(i);
      if (items[static_cast<size_t>(i)].sub == nullptr) return finish(items[static_cast<size_t>(i)].number);
      open_selected();
      continue;
    }
    const int code = e.key;
    if (open_sub == nullptr) {
      const bool has_sub = items[static_cast<size_t>(sel)].sub != nullptr;
      if (code == key::kEsc) return finish(-27);
      if (code == key::kLeft || (code == key::kUp && !has_sub)) {
        select(sel - 1);
      } else if (code == key::kRight || (code == key::kDown && !has_sub)) {
        select(sel + 1);
      } else if (kit::is_enter(code) || code == key::kDown) {
        if (!has_sub) return finish(items[static_cast<size_t>(sel)].number);
        open_selected();
      } else {
        const int i = find_hot(code);
        if (i < 0) continue;
        select(i);
        if (items[static_cast<size_t>(i)].sub == nullptr) return finish(items[static_cast<size_t>(i)].number);
        open_selected();
      }
      continue;
    }
    Impl &sub = *open_sub->impl_;
    const int m = static_cast<int>(sub.items.size());
    if (code == key::kEsc) {
      close_sub();
    } else if (code == key::kLeft || code == key::kRight) {
      select(sel + (code == key::kLeft ? -1 : 1));
      open_selected();
    } else if (code == key::kUp || code == key::kDown) {
      if (m == 0) continue;
      sub.draw_item(sub.current, false);
      sub.current = ((sub.current + (code == key::kUp ? -1 : 1)) % m + m) % m;
      sub.draw_item(sub.current, true);
    } else if (kit::is_enter(code)) {
      if (m > 0) return finish(sub.items[static_cast<size_t>(sub.current)].number);
    } else {
      const int k = sub.find_hot(code);
      if (k >= 0) {
        sub.current = k;
        return finish(sub.items[static_cast<size_t>(k)].number);
      }
    }
  }
}
