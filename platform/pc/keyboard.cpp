// The BIOS keyboard buffer and DOS console input.
//
// Keys are stored in their enhanced form, 16 at most, as in the BIOS data
// area; the host's input decoder (or a test) pushes them from any thread,
// the main flow takes them.  A key that finds the buffer full is dropped
// with a beep, as the BIOS does.  Keys typed at the terminal (type_key) wait
// in a type-ahead queue instead while the buffer is full, so a paste is not
// cut off after 16 keys; they enter the buffer as the program takes keys.
// Looking at the keyboard is a moment when
// the program looks for input, so it presents the screen (at most about
// every 10 ms) and raises a pending break (pc::Break).
#include "pc/machine_impl.h"

namespace pc {

bool Machine::Impl::key_front(uint16_t *code, bool take) {
  if (key_count == 0) return false;
  if (code) *code = keys[static_cast<size_t>(key_head)];
  if (take) {
    key_head = (key_head + 1) % kKeyBufferSize;
    --key_count;
    if (!typeahead.empty()) {
      keys[static_cast<size_t>((key_head + key_count) % kKeyBufferSize)] = typeahead.front();
      typeahead.pop_front();
      ++key_count;
    }
  }
  return true;
}

void Machine::type_key(uint16_t code) {
  bool dropped = false;
  {
    std::lock_guard<std::mutex> lk(impl_->mtx);
    if (impl_->key_count < Impl::kKeyBufferSize && impl_->typeahead.empty()) {
      impl_->keys[static_cast<size_t>((impl_->key_head + impl_->key_count) % Impl::kKeyBufferSize)] = code;
      ++impl_->key_count;
      impl_->bump_events(true);
    } else if (impl_->typeahead.size() < Impl::kTypeAheadSize) {
      impl_->typeahead.push_back(code);
    } else {
      dropped = true;
    }
  }
  if (dropped) impl_->ring_bell();
}

void Machine::push_key(uint16_t code) {
  bool dropped = false;
  {
    std::lock_guard<std::mutex> lk(impl_->mtx);
    if (impl_->key_count == Impl::kKeyBufferSize) {
      dropped = true;
    } else {
      impl_->keys[static_cast<size_t>((impl_->key_head + impl_->key_count) % Impl::kKeyBufferSize)] = code;
      ++impl_->key_count;
      impl_->bump_events(true);
    }
  }
  if (dropped) impl_->ring_bell();
}

bool Machine::key_peek(uint16_t *code) {
  impl_->check_break();
  impl_->present(Impl::Presenting::kOverdue);
  std::lock_guard<std::mutex> lk(impl_->mtx);
  return impl_->key_front(code, false);
}

bool Machine::key_take(uint16_t *code) {
  impl_->check_break();
  impl_->present(Impl::Presenting::kOverdue);
  std::lock_guard<std::mutex> lk(impl_->mtx);
  return impl_->key_front(code, true);
}

uint16_t Machine::key_wait() {
  for (;;) {
    impl_->check_break();
    {
      std::lock_guard<std::mutex> lk(impl_->mtx);
      uint16_t code = 0;
      if (impl_->key_front(&code, true)) return code;
    }
    std::unique_lock<std::mutex> lk(impl_->mtx);
    const uint64_t wakes = impl_->wakes;
    lk.unlock();
    impl_->present(Impl::Presenting::kNow);
    lk.lock();
    if (impl_->key_count > 0) continue;
    // Nothing to take: the program is idle.  A step may push the key (or
    // not yet: look again, and ask for the next one).
    lk.unlock();
    if (impl_->on_main() && program_idle(IdleWait::kKey, 0) == Idle::kStepRan) continue;
    lk.lock();
    // A wake (a resize, the host's notice line) presents again while the
    // program still waits for its key.
    impl_->event_cv.wait(
        lk, [&] { return impl_->key_count > 0 || impl_->stop || impl_->break_can_run() || impl_->wakes != wakes; });
    if (impl_->stop && impl_->key_count == 0) return 0;
  }
}

uint8_t Machine::console_getch() {
  if (impl_->getch_scan >= 0) {
    const auto scan = static_cast<uint8_t>(impl_->getch_scan);
    impl_->getch_scan = -1;
    return scan;
  }
  const uint16_t code = standard_key_code(key_wait());
  const auto ch = static_cast<uint8_t>(code & 0xFF);
  if (ch == 0) impl_->getch_scan = code >> 8;
  return ch;
}

}  // namespace pc
