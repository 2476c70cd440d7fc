// The mouse driver (int 0x33): presence, the pointer's show counter and the
// press counts per button.  The pointer itself is the terminal's own, so
// showing and hiding only keep the driver's counter (shown at 0, hidden
// below, starting hidden as after a reset).  Presses come from the host or
// from tests, from any thread.
#include "pc/machine_impl.h"

namespace pc {

void Machine::mouse_press(int button, int row, int col) {
  if (!impl_->options.mouse_present || button < 0 || button >= static_cast<int>(impl_->buttons.size())) return;
  std::lock_guard<std::mutex> lk(impl_->mtx);
  Impl::Button &b = impl_->buttons[static_cast<size_t>(button)];
  ++b.presses;
  b.row = row;
  b.col = col;
  impl_->bump_events(true);
}

void Machine::wake() {
  impl_->repaint.store(true);
  std::lock_guard<std::mutex> lk(impl_->mtx);
  ++impl_->wakes;
  impl_->bump_events(true);
}

int Machine::mouse_take_presses(int button, int *row, int *col) {
  impl_->check_break();
  impl_->present(Impl::Presenting::kOverdue);
  if (!impl_->options.mouse_present || button < 0 || button >= static_cast<int>(impl_->buttons.size())) {
    return 0;
  }
  std::lock_guard<std::mutex> lk(impl_->mtx);
  Impl::Button &b = impl_->buttons[static_cast<size_t>(button)];
  const int presses = b.presses;
  b.presses = 0;
  if (row) *row = b.row;
  if (col) *col = b.col;
  return presses;
}

bool Machine::mouse_reset_driver() {
  impl_->check_break();
  if (!impl_->options.mouse_present) return false;
  std::lock_guard<std::mutex> lk(impl_->mtx);
  impl_->buttons = {};
  impl_->pointer_counter = -1;
  return true;
}

void Machine::mouse_show_pointer() {
  std::lock_guard<std::mutex> lk(impl_->mtx);
  if (impl_->pointer_counter < 0) ++impl_->pointer_counter;
}

void Machine::mouse_hide_pointer() {
  std::lock_guard<std::mutex> lk(impl_->mtx);
  --impl_->pointer_counter;
}

bool Machine::mouse_pointer_shown() const {
  std::lock_guard<std::mutex> lk(impl_->mtx);
  return impl_->options.mouse_present && impl_->pointer_counter == 0;
}

}  // namespace pc
