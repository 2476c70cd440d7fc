// Fields of a window (string fields, radio groups, push buttons) and the
// window's read, which runs them until a key ends it.
//
// The focus moves through the fields in the order they were added.  A button
// press calls the button's function and takes its result as the next key; a
// result that would press a button again (Enter or Space) ends the read with
// that code instead, so a button can never press itself for ever.
#include <algorithm>
#include <cstring>
#include <optional>

#include "kit/kit_internal.h"

using kit::Field;
using kit::FieldKind;
namespace key = kit::key;

namespace {

// Exchanges the foreground and background halves of an attribute, so 0x1F becomes 0xF1; a focused
// button stands out this way without a colour setting of its own.
int swap_nibbles(int attr) { return ((attr & 0x0F) << 4) | ((attr >> 4) & 0x0F); }

constexpr int kMaxButtonChain = 8;

class Reader {
 public:
  // Cursor visibility is saved here and restored by the destructor, so each return path out of
  // run() leaves it as it was.
  explicit Reader(WinObj::Impl &w) : w_(w), saved_visible_(pc::screen().cursor_visible) {}
  ~Reader() { pc::screen().cursor_visible = saved_visible_; }

  // Handles one event at a time until key() or mouse() yields a code. The field count is taken
  // once, and a different count after a wait ends the read with Esc.
  int run() {
    const int n = count();
    if (n > 0) {
      // The focus may be left over from an earlier read that kept its fields, so it is brought
      // into range before anything indexes with it.
      w_.focus = std::clamp(w_.focus, 0, n - 1);
      prepare(w_.focus);
    }
    // The get_ calls drew the fields without a focus, and the caller may have changed a buffer or
    // value since, so all of them are drawn again.
    for (int i = 0; i < n; ++i) draw(i);
    place_cursor();
    for (;;) {
      const kit::Event e = kit::wait_event(true);
      // The key hook may have closed the window (an exit that was declined
      // leaves it open; anything else ends this read).
      if (!w_.open || count() != n) return key::kEsc;
      std::optional<int> end = e.mouse ? mouse(e.row, e.col) : key(e.key, 0);
      if (end) return *end;
      place_cursor();
    }
  }

 private:
  int count() const { return static_cast<int>(w_.fields.size()); }
  Field &focused() { return w_.fields[static_cast<size_t>(w_.focus)]; }

  // Sets a field's own position as it takes the focus: a radio cursor goes to the chosen item, a
  // string's edit position to the end of its text. An out-of-range *value is only clamped for the
  // cursor: 7 with three labels gives cursor 2, and no item shows a star until one is chosen.
  void prepare(int i) {
    Field &f = w_.fields[static_cast<size_t>(i)];
    if (f.kind == FieldKind::kRadio) {
      f.cursor = std::clamp(*f.value, 0, static_cast<int>(f.labels.size()) - 1);
    } else if (f.kind == FieldKind::kString) {
      f.pos = kit::field_text_length(f);
    }
  }

  void draw(int i) {
    Field &f = w_.fields[static_cast<size_t>(i)];
    const bool has_focus = i == w_.focus;
    switch (f.kind) {
      case FieldKind::kString: w_.put_text(f.row, f.col, f.buffer, f.width, w_.getattr); break;
      case FieldKind::kRadio:
        for (size_t k = 0; k < f.labels.size(); ++k) {
          const std::string text = std::string(*f.value == static_cast<int>(k) ? "(*) " : "( ) ") + f.labels[k];
          const int attr = has_focus && f.cursor == static_cast<int>(k) ? w_.getattr : w_.interior;
          w_.put_text(f.row + static_cast<int>(k), f.col, text.c_str(), static_cast<int>(text.size()), attr);
        }
        break;
      case FieldKind::kButton:
        w_.put_text(f.row, f.col, f.label.c_str(), static_cast<int>(f.label.size()),
                    has_focus ? swap_nibbles(w_.getattr) : w_.getattr);
        break;
    }
  }

  // The text cursor shows in a string field that has the focus and is
  // as it was before the read everywhere else.
  void place_cursor() {
    pc::Screen &scr = pc::screen();
    if (count() == 0 || focused().kind != FieldKind::kString) {
      scr.cursor_visible = saved_visible_;
      return;
    }
    const Field &f = focused();
    scr.cursor_row = std::clamp(w_.screen_row(f.row), 0, pc::kRows - 1);
    // In a full field the edit position equals the width, so the cursor is held on the last
    // column: width 8 and pos 8 give column 7 of the field.
    scr.cursor_col = std::clamp(w_.screen_col(f.col + std::min(f.pos, f.width - 1)), 0, pc::kCols - 1);
    scr.cursor_visible = true;
  }

  void set_focus(int i) {
    const int old = w_.focus;
    // The focus changes before the two draws because draw() compares against it; this is what
    // takes the highlight off the old field.
    w_.focus = i;
    prepare(i);
    draw(old);
    draw(i);
  }
  void next() { set_focus((w_.focus + 1) % count()); }
  // Adding the count keeps the left side from going negative: with three fields and focus 0, (0 +
  // 3 - 1) % 3 is 2.
  void prev() { set_focus((w_.focus + count() - 1) % count()); }
  bool on_last() const { return w_.focus == count() - 1; }

  // Stores the cursor item in the caller's variable. The redraw goes by the focus, so f must be
  // the focused field.
  void choose(Field &f) {
    *f.value = f.cursor;
    draw(w_.focus);
  }

  std::optional<int> press(const Field &f, int depth) {
    const WinButtonFunc func = f.func;
    const int result = func != nullptr ? func(f.button_value) : 0;
    if (result == 0) return std::nullopt;
    if (kit::is_enter(result) || kit::is_space(result) || depth >= kMaxButtonChain) return result;
    // The result goes through the same path as a typed key, so a button returning Esc ends the
    // read and one returning Tab moves the focus.
    return key(result, depth + 1);
  }

  // An empty result means the read goes on; a value ends it with that code.
  std::optional<int> key(int code, int depth) {
    if (code == key::kEsc || code == key::kPgUp || code == key::kPgDn) return code;
    // This test must come before the focus moves and focused(), which would otherwise divide by
    // zero or index an empty vector.
    if (count() == 0) {
      if (kit::is_enter(code)) return key::kEnter;
      return std::nullopt;
    }
    if (code == key::kTab) {
      next();
      return std::nullopt;
    }
    if (code == key::kShiftTab) {
      prev();
      return std::nullopt;
    }
    Field &f = focused();
    switch (f.kind) {
      case FieldKind::kButton:
        if (kit::is_enter(code) || kit::is_space(code)) return press(f, depth);
        if (w_.all_buttons() && code == key::kDown) next();
        if (w_.all_buttons() && code == key::kUp) prev();
        return std::nullopt;
      case FieldKind::kRadio: {
        const int last = static_cast<int>(f.labels.size()) - 1;
        if (code == key::kDown) {
          // Leaving the group with Down or Up moves only the focus; the chosen value stays until
          // Space, Enter or a click.
          if (f.cursor >= last) {
            next();
          } else {
            ++f.cursor;
            draw(w_.focus);
          }
        } else if (code == key::kUp) {
          if (f.cursor <= 0) {
            prev();
          } else {
            --f.cursor;
            draw(w_.focus);
          }
        } else if (kit::is_space(code)) {
          choose(f);
        } else if (kit::is_enter(code)) {
          // Choosing comes before next(), since afterwards the redraw would hit the newly focused
          // field.
          choose(f);
          if (on_last()) return key::kEnter;
          next();
        }
        return std::nullopt;
      }
      case FieldKind::kString:
        if (kit::is_enter(code)) {
          if (on_last()) return key::kEnter;
          next();
        } else if (kit::field_edit(f, code)) {
          draw(w_.focus);
        }
        return std::nullopt;
    }
    return std::nullopt;
  }

  std::optional<int> mouse(int srow, int scol) {
    const int row = srow - w_.screen_row(0), col = scol - w_.screen_col(0);
    for (int i = 0; i < count(); ++i) {
      Field &f = w_.fields[static_cast<size_t>(i)];
      switch (f.kind) {
        case FieldKind::kButton:
          if (row == f.row && col >= f.col && col < f.col + static_cast<int>(f.label.size())) {
            set_focus(i);
            return press(f, 0);
          }
          break;
        case FieldKind::kRadio:
          for (size_t k = 0; k < f.labels.size(); ++k) {
            // The 4 covers the "(*) " mark: a three-letter label at column 5 takes clicks on
            // columns 5 to 11.
            if (row == f.row + static_cast<int>(k) && col >= f.col &&
                col < f.col + 4 + static_cast<int>(f.labels[k].size())) {
              // Focusing resets the radio cursor to the chosen item, so the clicked item must be
              // set after it.
              set_focus(i);
              f.cursor = static_cast<int>(k);
              choose(f);
              return std::nullopt;
            }
          }
          break;
        case FieldKind::kString:
          if (row == f.row && col >= f.col && col < f.col + f.width) {
            // A click puts the edit position at the end of the text, whichever column was hit.
            set_focus(i);
            return std::nullopt;
          }
          break;
      }
    }
    return std::nullopt;
  }

  WinObj::Impl &w_;
  bool saved_visible_;
};

}  // namespace

// The field keeps the caller's pointer, so the buffer must outlive the field. Padding writes to it
// at once: "AB" with width 5 becomes "AB" and three blanks, with the terminator at index 5.
void WinObj::get_string(int row, int col, char *buffer, int width, const char *type) {
  if (!impl_->open || buffer == nullptr || width <= 0) return;
  Field f;
  f.kind = FieldKind::kString;
  f.row = row;
  f.col = col;
  f.buffer = buffer;
  f.width = width;
  f.upper = type != nullptr && std::strchr(type, 'U') != nullptr;
  kit::field_pad(f);
  if (f.upper) {
    for (int i = 0; i < width; ++i)
      buffer[i] = static_cast<char>(kit::ascii_upper(static_cast<unsigned char>(buffer[i])));
  }
  impl_->fields.push_back(f);
  impl_->put_text(row, col, buffer, width, impl_->getattr);
}

// Labels are copied, but value is kept as a pointer and must stay valid while the field exists.
void WinObj::get_radio(int row, int col, const char *const *labels, int *value, int count) {
  if (!impl_->open || labels == nullptr || value == nullptr || count <= 0) return;
  Field f;
  f.kind = FieldKind::kRadio;
  f.row = row;
  f.col = col;
  f.value = value;
  for (int i = 0; i < count; ++i) f.labels.emplace_back(labels[i] ? labels[i] : "");
  f.cursor = std::clamp(*value, 0, count - 1);
  for (int i = 0; i < count; ++i) {
    const std::string text = std::string(*value == i ? "(*) " : "( ) ") + f.labels[static_cast<size_t>(i)];
    impl_->put_text(row + i, col, text.c_str(), static_cast<int>(text.size()), impl_->interior);
  }
  impl_->fields.push_back(std::move(f));
}

void WinObj::get_button(int row, int col, const char *label, WinButtonFunc func, int value) {
  if (!impl_->open) return;
  Field f;
  f.kind = FieldKind::kButton;
  f.row = row;
  f.col = col;
  f.label = label ? label : "";
  f.func = func;
  f.button_value = value;
  impl_->put_text(row, col, f.label.c_str(), static_cast<int>(f.label.size()), impl_->getattr);
  impl_->fields.push_back(std::move(f));
}

int WinObj::read(bool remove) {
  if (!impl_->open) return key::kEsc;
  int result;
  {
    // The inner scope ends the Reader, restoring the cursor, before the fields are dropped.
    Reader reader(*impl_);
    result = reader.run();
  }
  if (remove) remove_fields();
  return result;
}

void WinObj::remove_fields() {
  impl_->fields.clear();
  // Without this reset, the next set of fields would start at the old focus instead of its first
  // field.
  impl_->focus = 0;
}
