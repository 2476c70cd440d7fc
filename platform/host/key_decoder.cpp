#include "host/key_decoder.h"

#include <algorithm>
#include <iterator>

namespace host {

namespace {

using keys::kAlt;
using keys::kCtrl;
using keys::Key;
using keys::kShift;

constexpr uint8_t kEsc = 0x1B;

// A sequence ended by a letter: the key, and modifiers the form itself
// implies (rxvt's lower-case arrows are Shift or Ctrl arrows).
struct FinalKey {
  uint8_t final;
  Key key;
  unsigned mods;
};

// ESC [ ... final
// clang-format off
constexpr FinalKey kCsiFinals[] = {
    {'A', Key::kUp, 0},      {'B', Key::kDown, 0},   {'C', Key::kRight, 0},
    {'D', Key::kLeft, 0},    {'E', Key::kCenter, 0}, {'G', Key::kCenter, 0},
    {'F', Key::kEnd, 0},     {'H', Key::kHome, 0},   {'P', Key::kF1, 0},
    {'Q', Key::kF2, 0},      {'R', Key::kF3, 0},     {'S', Key::kF4, 0},
    {'Z', Key::kTab, kShift},                                   // back tab
    {'a', Key::kUp, kShift}, {'b', Key::kDown, kShift},          // rxvt
    {'c', Key::kRight, kShift}, {'d', Key::kLeft, kShift},
};
// clang-format on

// ESC O ... final: application cursor keys, F1-F4 and the application keypad.
// clang-format off
constexpr FinalKey kSs3Finals[] = {
    {'A', Key::kUp, 0},        {'B', Key::kDown, 0},     {'C', Key::kRight, 0},
    {'D', Key::kLeft, 0},      {'E', Key::kCenter, 0},   {'F', Key::kEnd, 0},
    {'H', Key::kHome, 0},      {'P', Key::kF1, 0},       {'Q', Key::kF2, 0},
    {'R', Key::kF3, 0},        {'S', Key::kF4, 0},       {'M', Key::kKpEnter, 0},
    {'j', Key::kKpStar, 0},    {'k', Key::kKpPlus, 0},   {'m', Key::kKpMinus, 0},
    {'n', Key::kKpDot, 0},     {'o', Key::kKpSlash, 0},  {'p', Key::kKp0, 0},
    {'q', Key::kKp1, 0},       {'r', Key::kKp2, 0},      {'s', Key::kKp3, 0},
    {'t', Key::kKp4, 0},       {'u', Key::kKp5, 0},      {'v', Key::kKp6, 0},
    {'w', Key::kKp7, 0},       {'x', Key::kKp8, 0},      {'y', Key::kKp9, 0},
    {'a', Key::kUp, kCtrl},    {'b', Key::kDown, kCtrl},                 // rxvt
    {'c', Key::kRight, kCtrl}, {'d', Key::kLeft, kCtrl},
};
// clang-format on

// ESC [ number ~ (VT220, xterm, Linux console, rxvt).  25-34 are what the
// Linux console sends for Shift-F1 to Shift-F8 (xterm's F13-F20).
struct TildeKey {
  uint32_t number;
  Key key;
  unsigned mods;
};
// clang-format off
constexpr TildeKey kTildeKeys[] = {
    {1, Key::kHome, 0},     {2, Key::kIns, 0},      {3, Key::kDel, 0},
    {4, Key::kEnd, 0},      {5, Key::kPgUp, 0},     {6, Key::kPgDn, 0},
    {7, Key::kHome, 0},     {8, Key::kEnd, 0},      {11, Key::kF1, 0},
    {12, Key::kF2, 0},      {13, Key::kF3, 0},      {14, Key::kF4, 0},
    {15, Key::kF5, 0},      {17, Key::kF6, 0},      {18, Key::kF7, 0},
    {19, Key::kF8, 0},      {20, Key::kF9, 0},      {21, Key::kF10, 0},
    {23, Key::kF11, 0},     {24, Key::kF12, 0},     {25, Key::kF1, kShift},
    {26, Key::kF2, kShift}, {28, Key::kF3, kShift}, {29, Key::kF4, kShift},
    {31, Key::kF5, kShift}, {32, Key::kF6, kShift}, {33, Key::kF7, kShift},
    {34, Key::kF8, kShift},
};
// clang-format on

// ESC [ [ letter: the Linux console's F1-F5.
constexpr FinalKey kLinuxFKeys[] = {
    {'A', Key::kF1, 0}, {'B', Key::kF2, 0}, {'C', Key::kF3, 0}, {'D', Key::kF4, 0}, {'E', Key::kF5, 0},
};

template <typename Table>
const FinalKey *find_final(const Table &table, uint8_t final) {
  for (const FinalKey &f : table) {
    if (f.final == final) return &f;
  }
  return nullptr;
}

// Mouse button bits of the xterm reports: low two bits the button (3: a
// release in the older forms), 32 motion, 64 wheel, 128 extra buttons.
constexpr int kMouseMotion = 32, kMouseWheel = 64, kMouseExtra = 128;
// Report button 0 left, 1 middle, 2 right -> PC driver 0 left, 1 right, 2 middle.
constexpr int kPcButton[4] = {0, 2, 1, -1};

// The kitty protocol's numbers for the numeric keypad's keys (its "functional
// keys" KP_0 57399 to KP_ENTER 57414), which it sends in place of the
// characters when it reports every key as an escape sequence.
struct KittyKey {
  uint32_t number;
  Key key;
};
// clang-format off
constexpr KittyKey kKittyKeypad[] = {
    {57399, Key::kKp0}, {57400, Key::kKp1}, {57401, Key::kKp2}, {57402, Key::kKp3}, {57403, Key::kKp4},
    {57404, Key::kKp5}, {57405, Key::kKp6}, {57406, Key::kKp7}, {57407, Key::kKp8}, {57408, Key::kKp9},
    {57409, Key::kKpDot}, {57410, Key::kKpSlash}, {57411, Key::kKpStar}, {57412, Key::kKpMinus},
    {57413, Key::kKpPlus}, {57414, Key::kKpEnter},
};
// clang-format on

// The kitty protocol's event type (second sub-parameter of the modifiers).
constexpr uint32_t kKittyRelease = 3;

}  // namespace

KeyDecoder::KeyDecoder(int escape_delay_ms) : escape_delay_ms_(std::max(0, escape_delay_ms)) {}

// ---- time ---------------------------------------------------------------------

int64_t KeyDecoder::pending_deadline(uint64_t now_ms) const {
  if (state_ == State::kGround || state_ == State::kUtf8) return -1;
  if (now_ms < last_ms_) return escape_delay_ms_;
  const uint64_t elapsed = now_ms - last_ms_;
  const uint64_t delay = static_cast<uint64_t>(escape_delay_ms_);
  return elapsed >= delay ? 0 : static_cast<int64_t>(delay - elapsed);
}

void KeyDecoder::timeout(uint64_t now_ms, std::vector<InputEvent> &out) {
  if (pending_deadline(now_ms) == 0) settle(out);
}

void KeyDecoder::settle(std::vector<InputEvent> &out) {
  switch (state_) {
    case State::kEsc:
      emit_key(&keys::named_key(Key::kEsc), 0, out);  // Alt-Esc after ESC ESC
      break;
    case State::kSequence:
      if (length_ == 0) {
        unsigned mods = kAlt;
        emit_key(keys::char_key(introducer_, &mods), mods, out);
      }
      break;
    default: break;  // an unfinished sequence is dropped
  }
  state_ = State::kGround;
  alt_ = false;
}

// ---- bytes --------------------------------------------------------------------

void KeyDecoder::feed(uint8_t byte, uint64_t now_ms, std::vector<InputEvent> &out) {
  timeout(now_ms, out);
  last_ms_ = now_ms;
  switch (state_) {
    case State::kGround: ground(byte, out); break;
    case State::kEsc: escape(byte, out); break;
    case State::kSequence: sequence(byte, out); break;
    case State::kLinuxFKey: linux_fkey(byte, out); break;
    case State::kX10Mouse: x10_mouse(byte, out); break;
    case State::kUtf8: utf8(byte, out); break;
  }
}

void KeyDecoder::ground(uint8_t byte, std::vector<InputEvent> &out) {
  unsigned mods = 0;
  if (byte == kEsc) {
    start_escape();
  } else if (byte < 0x20 || byte == 0x7F) {
    const keys::PcKey *key = keys::control_key(byte, &mods);
    emit_key(key, mods, out);
  } else if (byte < 0x80) {
    const keys::PcKey *key = keys::char_key(byte, &mods);
    emit_key(key, mods, out);
  } else if (byte >= 0xC2 && byte <= 0xDF) {
    state_ = State::kUtf8, utf8_code_ = byte & 0x1F, utf8_left_ = 1, utf8_min_ = 0x80;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    state_ = State::kUtf8, utf8_code_ = byte & 0x0F, utf8_left_ = 2, utf8_min_ = 0x800;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    state_ = State::kUtf8, utf8_code_ = byte & 0x07, utf8_left_ = 3, utf8_min_ = 0x10000;
  }
  // Any other byte of 0x80 or above cannot start a UTF-8 character: dropped.
}

void KeyDecoder::start_escape() {
  state_ = State::kEsc;
  alt_ = false;
}

void KeyDecoder::escape(uint8_t byte, std::vector<InputEvent> &out) {
  if (byte == kEsc) {
    if (!alt_) {
      alt_ = true;  // ESC ESC: Alt-Esc, or Alt with a sequence to come
    } else {
      emit_key(&keys::named_key(Key::kEsc), 0, out);
      alt_ = false;
    }
    return;
  }
  if (byte == '[' || byte == 'O') {
    start_sequence(byte);
    return;
  }
  state_ = State::kGround;
  if (alt_ || byte >= 0x80) {
    // ESC ESC then a character: Alt-Esc and the character.  ESC before a
    // non-ASCII character: the BIOS has no Alt form for it, so it is typed
    // as it is.
    if (alt_) emit_key(&keys::named_key(Key::kEsc), 0, out);
    alt_ = false;
    ground(byte, out);
    return;
  }
  unsigned mods = kAlt;
  const keys::PcKey *key = byte < 0x20 || byte == 0x7F ? keys::control_key(byte, &mods) : keys::char_key(byte, &mods);
  emit_key(key, mods, out);
}

void KeyDecoder::start_sequence(uint8_t introducer) {
  state_ = State::kSequence;
  introducer_ = introducer;
  prefix_ = 0;
  malformed_ = false;
  length_ = 0;
  nparams_ = 0;
  nsub_ = 0;
  for (auto &p : params_) std::fill(std::begin(p), std::end(p), 0u);
}

void KeyDecoder::break_sequence(uint8_t byte, std::vector<InputEvent> &out) {
  if (state_ == State::kSequence && length_ == 0) {
    unsigned mods = kAlt;
    emit_key(keys::char_key(introducer_, &mods), mods, out);
  }
  state_ = State::kGround;
  alt_ = false;
  ground(byte, out);
}

void KeyDecoder::sequence(uint8_t byte, std::vector<InputEvent> &out) {
  if (byte < 0x20 || byte >= 0x7F) {
    break_sequence(byte, out);
    return;
  }
  ++length_;
  if (length_ > kMaxSequenceBytes) malformed_ = true;

  if (introducer_ == '[' && length_ == 1) {
    if (byte == '[') {
      state_ = State::kLinuxFKey;
      return;
    }
    if (byte == 'M') {
      state_ = State::kX10Mouse;
      x10_count_ = 0;
      return;
    }
  }

  if (byte >= 0x40) {  // final byte
    state_ = State::kGround;
    if (!malformed_) {
      if (introducer_ == 'O') {
        finish_ss3(byte, out);
      } else {
        finish_csi(byte, out);
      }
    }
    alt_ = false;
    return;
  }

  if (byte < 0x30) {  // intermediate byte: no key uses one
    malformed_ = true;
    return;
  }

  if (byte >= 0x3C) {  // private marker: only first, only after CSI
    if (length_ == 1 && introducer_ == '[') {
      prefix_ = byte;
    } else {
      malformed_ = true;
    }
    return;
  }

  if (nparams_ == 0) nparams_ = 1;
  if (byte == ';') {
    if (nparams_ < kMaxParams) {
      ++nparams_;
      nsub_ = 0;
    } else {
      malformed_ = true;
    }
  } else if (byte == ':') {
    if (nsub_ + 1 < kMaxSubParams) {
      ++nsub_;
    } else {
      malformed_ = true;
    }
  } else {
    uint32_t &value = params_[nparams_ - 1][nsub_];
    value = std::min<uint32_t>(value * 10 + (byte - '0'), kMaxParamValue);
  }
}

void KeyDecoder::linux_fkey(uint8_t byte, std::vector<InputEvent> &out) {
  if (byte < 0x20 || byte >= 0x7F) {
    break_sequence(byte, out);
    return;
  }
  state_ = State::kGround;
  if (const FinalKey *f = find_final(kLinuxFKeys, byte)) {
    emit_key(&keys::named_key(f->key), f->mods, out);
  }
  alt_ = false;
}

void KeyDecoder::x10_mouse(uint8_t byte, std::vector<InputEvent> &out) {
  x10_[x10_count_++] = byte;
  if (x10_count_ < 3) return;
  state_ = State::kGround;
  alt_ = false;
  if (x10_[0] < 32) return;
  const int bits = x10_[0] - 32;
  finish_mouse(bits, (bits & 3) != 3, x10_[1] - 32, x10_[2] - 32, out);
}

void KeyDecoder::utf8(uint8_t byte, std::vector<InputEvent> &out) {
  if ((byte & 0xC0) != 0x80) {
    state_ = State::kGround;  // the character was cut short: dropped
    ground(byte, out);
    return;
  }
  utf8_code_ = utf8_code_ << 6 | (byte & 0x3F);
  if (--utf8_left_ > 0) return;
  state_ = State::kGround;
  const bool valid =
      utf8_code_ >= utf8_min_ && utf8_code_ <= 0x10FFFF && !(utf8_code_ >= 0xD800 && utf8_code_ <= 0xDFFF);
  if (valid) emit_code(keys::cp437_from_unicode(utf8_code_), out);
}

// ---- finished sequences ---------------------------------------------------------

uint32_t KeyDecoder::param(int i, int sub) const { return i < nparams_ ? params_[i][sub] : 0; }

unsigned KeyDecoder::mods_from_param(uint32_t value) { return value == 0 ? 0 : (value - 1) & (kShift | kAlt | kCtrl); }

void KeyDecoder::finish_csi(uint8_t final, std::vector<InputEvent> &out) {
  if (prefix_ == '<') {  // SGR mouse
    if ((final == 'M' || final == 'm') && nparams_ == 3) {
      finish_mouse(static_cast<int>(param(0)), final == 'M', static_cast<int>(param(1)), static_cast<int>(param(2)),
                   out);
    }
    return;
  }
  if (prefix_ != 0) return;  // replies to queries, never keys
  if (param(1, 1) == kKittyRelease) return;

  if (final == '~' || final == '^' || final == '@') {
    finish_tilde(final, out);
    return;
  }
  if (final == 'u') {  // kitty: code point ; modifiers [; text]
    if (nparams_ < 1 || nparams_ > 3) return;
    for (const KittyKey &k : kKittyKeypad) {
      if (k.number == param(0)) {
        emit_key(&keys::named_key(k.key), mods_from_param(param(1)), out);
        return;
      }
    }
    finish_char_with_mods(param(0), mods_from_param(param(1)), out);
    return;
  }
  if (final == 'M' && nparams_ == 3) {  // urxvt mouse: 32 + button ; x ; y
    if (param(0) < 32 || param(0) > 255) return;
    const int bits = static_cast<int>(param(0)) - 32;
    finish_mouse(bits, (bits & 3) != 3, static_cast<int>(param(1)), static_cast<int>(param(2)), out);
    return;
  }
  const FinalKey *f = find_final(kCsiFinals, final);
  if (!f) return;
  unsigned mods = 0;
  if (nparams_ == 0) {
    mods = 0;
  } else if (nparams_ <= 2 && param(0) <= 1) {
    mods = mods_from_param(param(1));
  } else {
    return;
  }
  emit_key(&keys::named_key(f->key), f->mods | mods, out);
}

void KeyDecoder::finish_ss3(uint8_t final, std::vector<InputEvent> &out) {
  const FinalKey *f = find_final(kSs3Finals, final);
  if (!f) return;
  unsigned mods = 0;
  if (nparams_ == 0) {
    mods = 0;
  } else if (nparams_ == 1) {
    mods = mods_from_param(param(0));  // ESC O 5 A, as older terminals send
  } else if (nparams_ == 2 && param(0) <= 1) {
    mods = mods_from_param(param(1));
  } else {
    return;
  }
  emit_key(&keys::named_key(f->key), f->mods | mods, out);
}

void KeyDecoder::finish_tilde(uint8_t final, std::vector<InputEvent> &out) {
  if (nparams_ == 0) return;
  const uint32_t number = param(0);
  if (final == '~' && number == 27 && nparams_ == 3) {  // modifyOtherKeys
    finish_char_with_mods(param(2), mods_from_param(param(1)), out);
    return;
  }
  unsigned mods = 0;
  if (final == '~') {
    if (nparams_ > 2) return;
    mods = mods_from_param(param(1));
  } else {  // rxvt: ^ Ctrl, @ Ctrl-Shift
    if (nparams_ != 1) return;
    mods = final == '^' ? kCtrl : kCtrl | kShift;
  }
  for (const TildeKey &t : kTildeKeys) {
    if (t.number == number) {
      emit_key(&keys::named_key(t.key), t.mods | mods, out);
      return;
    }
  }
}

void KeyDecoder::finish_char_with_mods(uint32_t code_point, unsigned mods, std::vector<InputEvent> &out) {
  if (code_point < 0x80) {
    const uint8_t c = static_cast<uint8_t>(code_point);
    const keys::PcKey *key = c == kEsc               ? &keys::named_key(Key::kEsc)
                             : c < 0x20 || c == 0x7F ? keys::control_key(c, &mods)
                                                     : keys::char_key(c, &mods);
    emit_key(key, mods, out);
    return;
  }
  // A character beyond ASCII has no Ctrl or Alt form on the PC.
  if ((mods & (kCtrl | kAlt)) || alt_) return;
  emit_code(keys::cp437_from_unicode(code_point), out);
}

void KeyDecoder::finish_mouse(int button_bits, bool press, int x, int y, std::vector<InputEvent> &out) {
  if (!press || (button_bits & (kMouseMotion | kMouseWheel | kMouseExtra))) return;
  const int button = kPcButton[button_bits & 3];
  if (button < 0 || x < 1 || y < 1) return;
  InputEvent e;
  e.kind = InputEvent::kMousePress;
  e.button = button;
  e.row = y - 1;
  e.col = x - 1;
  out.push_back(e);
}

// ---- output -------------------------------------------------------------------

void KeyDecoder::emit_key(const keys::PcKey *key, unsigned mods, std::vector<InputEvent> &out) {
  if (!key) return;
  if (alt_) mods |= kAlt;
  emit_code(keys::bios_code(*key, mods), out);
}

void KeyDecoder::emit_code(uint16_t code, std::vector<InputEvent> &out) {
  if (code == 0) return;
  InputEvent e;
  e.kind = InputEvent::kKey;
  e.key = code;
  out.push_back(e);
}

}  // namespace host
