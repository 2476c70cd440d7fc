// Terminal input to PC keyboard codes and mouse presses: a pure decoder fed
// one byte at a time with the time it arrived, so the escape delay is tested
// on a fake clock.
//
// How it works:
// - Plain bytes: printable ASCII becomes the key of the US layout that types
//   it (a 0x1E61, A 0x1E41); control bytes become Ctrl with their key
//   (0x01 Ctrl-A 0x1E01), except 0x0D Enter, 0x09 Tab, 0x7F Backspace
//   0x0E08 and 0x08 Ctrl-Backspace 0x0E7F.  UTF-8 characters that code page
//   437 has become that byte with scan code 0; others are dropped.
// - ESC waits for the escape delay.  Nothing follows: Esc 0x011B.  A
//   character follows: Alt with that character's key (ESC x: Alt-X 0x2D00).
//   A whole escape sequence follows: the sequence's key with Alt added.
// - Escape sequences follow the ECMA-48 grammar: CSI (ESC [) or SS3 (ESC O),
//   parameter bytes 0x30-0x3F, intermediate bytes 0x20-0x2F, and a final byte
//   0x40-0x7E that ends the sequence.  Three exceptions: ESC [ M is followed by
//   three raw bytes (X10 mouse), ESC [ [ by one byte (Linux console F1-F5),
//   and a sequence is also ended by ESC (which starts the next one), by any
//   other control byte, DEL or a byte of 0x80 or above (each then decoded on
//   its own), by the escape delay passing without a byte, or when
//   it grows past 64 bytes (then swallowed up to its final byte).  A sequence
//   that is not known, or malformed, is swallowed whole: it never yields a
//   key.  ESC [ or ESC O alone, cut short by the delay or by a byte that
//   cannot continue it, is Alt-[ or Alt-O.
// - Known sequences: xterm's cursor, editing and function keys in CSI and SS3
//   form with the modifier parameter (parameter - 1: Shift 1, Alt 2, Ctrl 4;
//   Alt wins over Ctrl, Ctrl over Shift, as in the BIOS), VT220 / Linux
//   console tilde keys (ESC [ 1 ~ ... ESC [ 34 ~; 25-34 are Shift-F1 to
//   Shift-F8 as the Linux console sends them), rxvt's Ctrl (^) and Ctrl-Shift
//   (@) tilde forms and its shifted and Ctrl arrows, the application keypad,
//   xterm modifyOtherKeys (ESC [ 27 ; mod ; char ~) and the kitty keyboard
//   protocol (ESC [ char ; mod u, key releases ignored, and its numbers for
//   the numeric keypad's keys, 57399-57414), SGR mouse
//   (ESC [ < b ; x ; y M or m), urxvt mouse (ESC [ b ; x ; y M) and X10 mouse.
// - The cursor block counts as the enhanced keyboard's grey keys (0xE0 in the
//   low byte, see pc_keys.h).  Mouse presses give button 0 left, 1 right,
//   2 middle at a 0-based row and column; releases, motion and the wheel are
//   ignored.
// - The escape delay runs from the last byte received.  feed() first settles
//   whatever has become due, so a caller that only feeds bytes still gets a
//   lone ESC once the next byte comes late; timeout() settles it when no byte
//   comes, at the time pending_deadline() tells.
#pragma once

#include <cstdint>
#include <vector>

#include "host/pc_keys.h"

namespace host {

struct InputEvent {
  enum Kind : uint8_t { kKey, kMousePress } kind = kKey;
  uint16_t key = 0;  // enhanced BIOS code (Key)
  int button = 0;    // 0 left, 1 right, 2 middle (MousePress)
  int row = 0;       // 0-based text position (MousePress)
  int col = 0;
};

class KeyDecoder {
 public:
  explicit KeyDecoder(int escape_delay_ms = 25);

  void feed(uint8_t byte, uint64_t now_ms, std::vector<InputEvent> &out);
  // No byte came: settle a pending ESC or an unfinished sequence once due.
  void timeout(uint64_t now_ms, std::vector<InputEvent> &out);
  // Milliseconds until timeout() has work (0: now), or -1 when nothing waits.
  int64_t pending_deadline(uint64_t now_ms) const;

 private:
  enum class State : uint8_t { kGround, kEsc, kSequence, kLinuxFKey, kX10Mouse, kUtf8 };
  static constexpr int kMaxParams = 4;
  static constexpr int kMaxSubParams = 3;
  static constexpr int kMaxSequenceBytes = 64;
  static constexpr uint32_t kMaxParamValue = 999999;

  void ground(uint8_t byte, std::vector<InputEvent> &out);
  void escape(uint8_t byte, std::vector<InputEvent> &out);
  void sequence(uint8_t byte, std::vector<InputEvent> &out);
  void linux_fkey(uint8_t byte, std::vector<InputEvent> &out);
  void x10_mouse(uint8_t byte, std::vector<InputEvent> &out);
  void utf8(uint8_t byte, std::vector<InputEvent> &out);

  void start_escape();
  void start_sequence(uint8_t introducer);
  // The sequence was broken off by `byte`: give up what was collected (an
  // introducer alone stands for Alt with it) and decode `byte` afresh.
  void break_sequence(uint8_t byte, std::vector<InputEvent> &out);
  void settle(std::vector<InputEvent> &out);

  void finish_csi(uint8_t final, std::vector<InputEvent> &out);
  void finish_ss3(uint8_t final, std::vector<InputEvent> &out);
  void finish_tilde(uint8_t final, std::vector<InputEvent> &out);
  void finish_char_with_mods(uint32_t code_point, unsigned mods, std::vector<InputEvent> &out);
  void finish_mouse(int button_bits, bool press, int x, int y, std::vector<InputEvent> &out);

  void emit_key(const keys::PcKey *key, unsigned mods, std::vector<InputEvent> &out);
  static void emit_code(uint16_t code, std::vector<InputEvent> &out);

  uint32_t param(int i, int sub = 0) const;  // 0 when absent
  static unsigned mods_from_param(uint32_t value);

  int escape_delay_ms_;
  State state_ = State::kGround;
  uint64_t last_ms_ = 0;
  bool alt_ = false;  // an ESC came before this escape or sequence

  // The sequence being collected.
  uint8_t introducer_ = 0;  // '[' or 'O'
  uint8_t prefix_ = 0;      // private marker '<' '=' '>' '?' or 0
  bool malformed_ = false;
  int length_ = 0;   // bytes after the introducer
  int nparams_ = 0;  // parameters started (0: none yet)
  uint32_t params_[kMaxParams][kMaxSubParams] = {};
  int nsub_ = 0;  // sub-parameters of the current parameter - 1

  uint8_t x10_[3] = {};
  int x10_count_ = 0;

  uint32_t utf8_code_ = 0;
  uint32_t utf8_min_ = 0;
  int utf8_left_ = 0;
};

}  // namespace host
