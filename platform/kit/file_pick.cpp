// The file pick dialog.
//
// Layout inside the window (11 inner rows by 30 columns):
//   row 0       the current directory (its tail, when it is too long)
//   row 1       "Mask:" and the editable mask field
//   rows 2-9    a single-line box around the pick list (6 entries in view)
//   row 10      "   Ok   " and " Cancel "
// The focus moves mask -> list -> Ok -> Cancel with Tab (Shift-Tab back) and
// starts on the list.  The list holds the files that match the mask (without
// regard to case) and then the directories, each with a trailing '/', ".."
// first; 150 entries at most.  Enter on a directory enters it; Enter on a
// file, or Ok on it, picks it.  The working directory changes while the user
// walks the tree and is put back before the dialog returns.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kit/kit_internal.h"
#include "pc/dosdir.h"

namespace key = kit::key;

namespace {

constexpr int kRow1 = 3, kCol1 = 23, kRow2 = 15, kCol2 = 54;
constexpr int kMaxEntries = 150;
constexpr int kMaskRow = 1, kMaskCol = 6, kMaskWidth = 23;
constexpr int kListTop = 3, kListRows = 6, kListCol = 1, kListWidth = 28;
constexpr int kButtonRow = 10, kOkCol = 4, kCancelCol = 18;
const char kOkLabel[] = "   Ok   ";
const char kCancelLabel[] = " Cancel ";

enum Focus { kMask, kList, kOk, kCancel, kFocusCount };

struct Entry {
  std::string name;
  bool dir = false;
};

// Puts the working directory back when the dialog ends, however it ends.
class DirRestore {
 public:
  DirRestore() : dir_(pc::current_directory()) {}
  ~DirRestore() {
    if (!dir_.empty() && !pc::change_directory(dir_.c_str())) {
      // Nothing better to do: the directory went away while the dialog ran.
    }
  }
  DirRestore(const DirRestore &) = delete;
  DirRestore &operator=(const DirRestore &) = delete;

 private:
  std::string dir_;
};

bool name_less(const Entry &a, const Entry &b) { return strcasecmp(a.name.c_str(), b.name.c_str()) < 0; }

std::vector<Entry> list_directory(const std::string &mask) {
  std::vector<Entry> files, dirs;
  for (pc::DirEntry &de : pc::list_directory(mask.c_str()))
    (de.directory ? dirs : files).push_back({std::move(de.name), de.directory});
  std::sort(files.begin(), files.end(), name_less);
  std::sort(dirs.begin(), dirs.end(), [](const Entry &a, const Entry &b) {
    if (a.name == "..") return b.name != "..";
    if (b.name == "..") return false;
    return name_less(a, b);
  });
  std::vector<Entry> all = std::move(files);
  all.insert(all.end(), dirs.begin(), dirs.end());
  if (all.size() > static_cast<size_t>(kMaxEntries)) all.resize(kMaxEntries);
  return all;
}

int swap_nibbles(int attr) { return ((attr & 0x0F) << 4) | ((attr >> 4) & 0x0F); }

class FilePick {
 public:
  FilePick(const char *mask, int interior, int button_attr) : interior_(interior), button_attr_(button_attr) {
    std::memset(mask_buf_, 0, sizeof mask_buf_);
    std::strncpy(mask_buf_, mask ? mask : "*", kMaskWidth);
    mask_.kind = kit::FieldKind::kString;
    mask_.row = kMaskRow;
    mask_.col = kMaskCol;
    mask_.buffer = mask_buf_;
    mask_.width = kMaskWidth;
    kit::field_pad(mask_);
  }

  // 1 and the chosen path in `path`, or 0.
  int run(WinObj &win, char *path, int size) {
    win_ = &win;
    win.write(kMaskRow, 0, "Mask:");
    win.box(kListTop - 1, 0, kListTop + kListRows, kListCol + kListWidth, 3, false);
    reload();
    draw_all();
    for (;;) {
      place_cursor();
      const kit::Event e = kit::wait_event(true);
      const int r = e.mouse ? mouse(e.row, e.col, path, size) : key(e.key, path, size);
      if (r >= 0) return r;
    }
  }

 private:
  std::string mask_text() const {
    std::string m(mask_buf_, static_cast<size_t>(kit::field_text_length(mask_)));
    return m.empty() ? std::string("*") : m;
  }

  void reload() {
    entries_ = list_directory(mask_text());
    sel_ = 0;
    top_ = 0;
  }

  void draw_dir() {
    std::string dir = pc::current_directory();
    const int width = win_->cols();
    if (static_cast<int>(dir.size()) > width) dir = "..." + dir.substr(dir.size() - static_cast<size_t>(width - 3));
    dir.resize(static_cast<size_t>(width), ' ');
    win_->impl()->put_text(0, 0, dir.c_str(), width, interior_);
  }

  void draw_mask() { win_->impl()->put_text(kMaskRow, kMaskCol, mask_buf_, kMaskWidth, button_attr_); }

  void draw_list() {
    if (sel_ < top_) top_ = sel_;
    if (sel_ >= top_ + kListRows) top_ = sel_ - kListRows + 1;
    for (int i = 0; i < kListRows; ++i) {
      const int k = top_ + i;
      std::string text;
      int attr = interior_;
      if (k < static_cast<int>(entries_.size())) {
        const Entry &en = entries_[static_cast<size_t>(k)];
        text = en.name + (en.dir ? "/" : "");
        if (k == sel_ && focus_ == kList) attr = button_attr_;
      }
      text.resize(static_cast<size_t>(kListWidth), ' ');
      win_->impl()->put_text(kListTop + i, kListCol, text.c_str(), kListWidth, attr);
    }
  }

  void draw_buttons() {
    win_->impl()->put_text(kButtonRow, kOkCol, kOkLabel, 8, focus_ == kOk ? swap_nibbles(button_attr_) : button_attr_);
    win_->impl()->put_text(kButtonRow, kCancelCol, kCancelLabel, 8,
                           focus_ == kCancel ? swap_nibbles(button_attr_) : button_attr_);
  }

  void draw_all() {
    draw_dir();
    draw_mask();
    draw_list();
    draw_buttons();
  }

  void place_cursor() {
    pc::Screen &scr = pc::screen();
    if (focus_ != kMask) {
      scr.cursor_visible = false;
      return;
    }
    scr.cursor_row = win_->impl()->screen_row(kMaskRow);
    scr.cursor_col = win_->impl()->screen_col(kMaskCol + std::min(mask_.pos, kMaskWidth - 1));
    scr.cursor_visible = true;
  }

  void set_focus(int f) {
    focus_ = (f % kFocusCount + kFocusCount) % kFocusCount;
    if (focus_ == kMask) mask_.pos = kit::field_text_length(mask_);
    draw_list();
    draw_buttons();
  }

  void move(int to) {
    if (entries_.empty()) return;
    sel_ = std::clamp(to, 0, static_cast<int>(entries_.size()) - 1);
    draw_list();
  }

  // Enter a directory or pick a file: 1 when picked, -1 to go on.
  int activate(char *path, int size) {
    if (sel_ >= static_cast<int>(entries_.size())) return -1;
    const Entry en = entries_[static_cast<size_t>(sel_)];
    if (en.dir) {
      if (!pc::change_directory(en.name.c_str())) {
        Win_beep();
        return -1;
      }
      reload();
      draw_dir();
      draw_list();
      return -1;
    }
    std::string full = pc::current_directory();
    if (full != "/") full += "/";
    full += en.name;
    if (path == nullptr || static_cast<int>(full.size()) >= size) {
      Win_beep();
      return -1;
    }
    std::memcpy(path, full.c_str(), full.size() + 1);
    return 1;
  }

  int key(int code, char *path, int size) {
    if (code == key::kEsc) return 0;
    if (code == key::kTab) {
      set_focus(focus_ + 1);
      return -1;
    }
    if (code == key::kShiftTab) {
      set_focus(focus_ - 1);
      return -1;
    }
    switch (focus_) {
      case kMask:
        if (kit::is_enter(code)) {
          reload();
          set_focus(kList);
        } else if (kit::field_edit(mask_, code)) {
          draw_mask();
        }
        return -1;
      case kList:
        if (kit::is_enter(code)) return activate(path, size);
        // clang-format off
        if (code == key::kUp) move(sel_ - 1);
        else if (code == key::kDown) move(sel_ + 1);
        else if (code == key::kPgUp) move(sel_ - kListRows);
        else if (code == key::kPgDn) move(sel_ + kListRows);
        else if (code == key::kHome) move(0);
        else if (code == key::kEnd) move(static_cast<int>(entries_.size()) - 1);
        else jump(code & 0xFF);
        // clang-format on
        return -1;
      case kOk:
        if (kit::is_enter(code) || kit::is_space(code)) return activate(path, size);
        return -1;
      default:
        if (kit::is_enter(code) || kit::is_space(code)) return 0;
        return -1;
    }
  }

  // A letter moves to the next entry that starts with it.
  void jump(int ch) {
    if (ch <= 0x20 || ch >= 0x7F || entries_.empty()) return;
    const int n = static_cast<int>(entries_.size());
    for (int step = 1; step <= n; ++step) {
      const int k = (sel_ + step) % n;
      if (kit::ascii_upper(static_cast<unsigned char>(entries_[static_cast<size_t>(k)].name[0])) ==
          kit::ascii_upper(ch)) {
        move(k);
        return;
      }
    }
  }

  // A press on a list entry selects it; a press on the entry already
  // selected enters or picks it, as Enter does.
  int mouse(int srow, int scol, char *path, int size) {
    const int row = srow - win_->impl()->screen_row(0), col = scol - win_->impl()->screen_col(0);
    if (row == kButtonRow && col >= kOkCol && col < kOkCol + 8) {
      set_focus(kOk);
      return activate(path, size);
    }
    if (row == kButtonRow && col >= kCancelCol && col < kCancelCol + 8) return 0;
    if (row == kMaskRow && col >= kMaskCol && col < kMaskCol + kMaskWidth) {
      set_focus(kMask);
      return -1;
    }
    if (row >= kListTop && row < kListTop + kListRows && col >= kListCol && col < kListCol + kListWidth) {
      const int k = top_ + row - kListTop;
      if (k >= static_cast<int>(entries_.size())) return -1;
      const bool again = focus_ == kList && k == sel_;
      sel_ = k;
      set_focus(kList);
      if (again) return activate(path, size);
    }
    return -1;
  }

  WinObj *win_ = nullptr;
  int interior_, button_attr_;
  char mask_buf_[kMaskWidth + 1];
  kit::Field mask_;
  std::vector<Entry> entries_;
  int sel_ = 0, top_ = 0;
  int focus_ = kList;
};

}  // namespace

int Win_File_List(const char *mask, char *path, int size, int interior, int button_attr, int border, int border_attr) {
  DirRestore restore;
  const bool cursor_shown = pc::screen().cursor_visible;
  WinObj win;
  win.set_shadow(true);
  win.set_title("File Pick");
  if (!win.open(kRow1, kCol1, kRow2, kCol2, border, interior, border_attr)) return 0;
  FilePick pick(mask, interior, button_attr);
  const int result = pick.run(win, path, size);
  pc::screen().cursor_visible = cursor_shown;
  return result;
}
