// WinMenu: the menu bar and its pull-down menus.
//
// A menu is a window with items at inner positions.  A bar title may carry a
// pull-down menu; the pull-down's window stays on the stack hidden and is
// shown on top while it is pulled down.  The highlighted item is drawn in the
// selection bar attribute over the width of its label; the other items in
// the interior attribute with their hot letter in the hot-letter attribute.
#include <algorithm>
#include <optional>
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
  // A menu's own workings, for the read of the bar it hangs from.
  static Impl &of(WinMenu *menu) { return *menu->impl_; }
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

// One read of a menu bar: the highlighted title and the pull-down menu
// shown under it, if any.  Each key is looked up in kKeyActions, which says
// what it does on the bar alone and what it does in a pulled-down menu; an
// action gives the read's result when the read ends, nothing when it goes on.
class MenuRead {
 public:
  MenuRead(WinMenu::Impl &bar, int start) : bar_(bar), start_(start), n_(static_cast<int>(bar.items.size())) {
    if (start >= 0) {
      for (int i = 0; i < n_; ++i) {
        WinMenu *sub = item(i).sub;
        if (sub == nullptr && item(i).number == start) sel_ = i;
        if (sub != nullptr && WinMenu::Impl::of(sub).find_number(start) >= 0) sel_ = i;
      }
    }
    bar_.draw_all(sel_);
  }

  std::optional<int> on_event(const kit::Event &e);

 private:
  using Action = std::optional<int> (MenuRead::*)(int code);
  struct KeyActions {
    int code;  // 0: Enter, either of them
    Action on_bar, in_menu;
  };
  static const KeyActions kKeyActions[];
  static const KeyActions kOtherKey;  // any other key: a hot letter or nothing

  WinMenu::Impl::Item &item(int i) { return bar_.items[static_cast<size_t>(i)]; }
  bool has_sub() { return item(sel_).sub != nullptr; }
  WinMenu::Impl &sub() { return WinMenu::Impl::of(open_sub_); }

  void close_sub() {
    if (open_sub_) sub().put_away();
    open_sub_ = nullptr;
  }
  void select(int i) {
    bar_.draw_item(sel_, false);
    sel_ = (i % n_ + n_) % n_;
    bar_.draw_item(sel_, true);
  }
  void open_selected() {
    close_sub();
    open_sub_ = item(sel_).sub;
    if (open_sub_ == nullptr) return;
    // Every opening starts on the read's start item or the first one, never
    // where an earlier opening left the highlight.
    sub().current = std::max(0, sub().find_number(start_));
    sub().pull_down();
  }
  int finish(int result) {
    close_sub();
    bar_.draw_all(-1);
    return result;
  }
  // The title at `i` chosen: its command, or its menu pulled down.
  std::optional<int> choose_title(int i) {
    select(i);
    if (item(i).sub == nullptr) return finish(item(i).number);
    open_selected();
    return std::nullopt;
  }
  std::optional<int> choose_in_menu(int k) {
    sub().current = k;
    return finish(sub().items[static_cast<size_t>(k)].number);
  }
  void move_in_menu(int step) {
    const int m = static_cast<int>(sub().items.size());
    if (m == 0) return;
    sub().draw_item(sub().current, false);
    sub().current = ((sub().current + step) % m + m) % m;
    sub().draw_item(sub().current, true);
  }

  // On the bar alone.  Up and Down move along a bar of commands; on a title
  // with a menu, Down pulls it down and Up is no key at all.
  std::optional<int> bar_escape(int) { return finish(-27); }
  std::optional<int> bar_left(int) { return select(sel_ - 1), std::nullopt; }
  std::optional<int> bar_right(int) { return select(sel_ + 1), std::nullopt; }
  std::optional<int> bar_up(int code) { return has_sub() ? bar_hot_letter(code) : bar_left(code); }
  std::optional<int> bar_down(int code) { return has_sub() ? choose_title(sel_) : bar_right(code); }
  std::optional<int> bar_enter(int) { return choose_title(sel_); }
  std::optional<int> bar_hot_letter(int code) {
    const int i = bar_.find_hot(code);
    if (i < 0) return std::nullopt;
    return choose_title(i);
  }

  // In a pulled-down menu.
  std::optional<int> menu_close(int) { return close_sub(), std::nullopt; }
  std::optional<int> menu_left(int) { return select(sel_ - 1), open_selected(), std::nullopt; }
  std::optional<int> menu_right(int) { return select(sel_ + 1), open_selected(), std::nullopt; }
  std::optional<int> menu_up(int) { return move_in_menu(-1), std::nullopt; }
  std::optional<int> menu_down(int) { return move_in_menu(1), std::nullopt; }
  std::optional<int> menu_enter(int) {
    if (sub().items.empty()) return std::nullopt;
    return choose_in_menu(sub().current);
  }
  std::optional<int> menu_hot_letter(int code) {
    const int k = sub().find_hot(code);
    if (k < 0) return std::nullopt;
    return choose_in_menu(k);
  }

  std::optional<int> on_mouse(const kit::Event &e) {
    if (open_sub_) {
      const int k = sub().find_at(e.row, e.col);
      if (k >= 0) return choose_in_menu(k);
    }
    const int i = bar_.find_at(e.row, e.col);
    if (i < 0) return std::nullopt;
    return choose_title(i);
  }

  WinMenu::Impl &bar_;
  const int start_;
  const int n_;
  int sel_ = 0;
  WinMenu *open_sub_ = nullptr;
};

// clang-format off
const MenuRead::KeyActions MenuRead::kKeyActions[] = {
    // key           on the bar alone           in a pulled-down menu
    {key::kEsc,   &MenuRead::bar_escape,  &MenuRead::menu_close},
    {key::kLeft,  &MenuRead::bar_left,    &MenuRead::menu_left},
    {key::kRight, &MenuRead::bar_right,   &MenuRead::menu_right},
    {key::kUp,    &MenuRead::bar_up,      &MenuRead::menu_up},
    {key::kDown,  &MenuRead::bar_down,    &MenuRead::menu_down},
    {0,           &MenuRead::bar_enter,   &MenuRead::menu_enter},
};
// clang-format on
const MenuRead::KeyActions MenuRead::kOtherKey = {0, &MenuRead::bar_hot_letter, &MenuRead::menu_hot_letter};

std::optional<int> MenuRead::on_event(const kit::Event &e) {
  if (e.mouse) return on_mouse(e);
  const KeyActions *actions = &kOtherKey;
  for (const KeyActions &row : kKeyActions) {
    if (row.code == 0 ? kit::is_enter(e.key) : row.code == e.key) actions = &row;
  }
  return (this->*(open_sub_ ? actions->in_menu : actions->on_bar))(e.key);
}

int WinMenu::Impl::run(int start) {
  if (!w().open || items.empty()) return -27;
  window.to_front();
  MenuRead read(*this, start);
  for (;;) {
    if (const std::optional<int> result = read.on_event(kit::wait_event(true))) return *result;
  }
}
