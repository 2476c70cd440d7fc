// The machine's display on the user's terminal, through ncursesw on /dev/tty.
//
// How it works:
// - Every presented frame goes to the screen dump first (QLX_VIDEO), also
//   when no terminal is there (headless); dump_writer.h writes it off the
//   main flow, at most every 100 ms, always ending on the newest frame.
// - The terminal is taken lazily, at the first frame, so a program that
//   refuses a setting and exits before drawing never touches it.  /dev/tty
//   is used rather than the standard streams, so redirecting them does not
//   break the screen; when /dev/tty cannot be opened the display stays
//   headless.  Every change made to the terminal registers its undo as it is
//   made; give_back() runs the undo list in reverse, and a crash runs a
//   prepared, signal-safe version of it (crash_restore.h).
// - A frame is laid out into glyphs (frame.h) and only the glyphs that
//   differ from the last presented frame are written.  Colours: text_colours.h,
//   with one colour pair per foreground / background combination.
// - A resize (SIGWINCH, reported from the signal thread) makes the next frame
//   a full redraw.  A terminal smaller than 80 x 25 shows the top-left part
//   and a short notice on its last row.
// - The notice line of a serial wire that is down (notice_line.h) is the
//   presenter's own, not the PC's: laid over row 25 of the frame, or drawn
//   on the terminal's 26th row when it has one; never in the screen dump.
//   It takes precedence over the small-terminal notice.
// - The line status row of the port in use (status_line.h) is the
//   presenter's own too: on the 26th row when the terminal has one and no
//   notice line takes it, redrawn when its text changes; never in the dump.
// - Input: while the terminal is taken, a TerminalInput thread feeds the
//   machine's keyboard and mouse.
// - Job control (signal_thread.h): suspend() gives the terminal back as the
//   exit does but keeps the session; frames meanwhile go to the screen dump
//   alone.  resume() takes it again (the program's modes, the alternate
//   screen, the extensions, a new input thread) and redraws every cell.
//   Both run on the signal thread; one mutex keeps them and the main flow's
//   frames apart.  A terminal whose foreground is another process group's
//   (the program was started in the background) is not taken until a shell
//   brings the program to the foreground: it stops with SIGTTOU meanwhile.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "host/job_control.h"
#include "pc/machine.h"

namespace host {

// Choose the user's UTF-8 character type (or C.UTF-8) for ncursesw, once.
// Call before any thread starts; the display's constructor calls it too.
void prepare_terminal_locale();

class TerminalDisplay : public pc::Display, public JobTerminal {
 public:
  // ctrl_c_key: the terminal's interrupt character is switched off, so
  // Ctrl-C reaches the program as a key; otherwise it stays the break.
  TerminalDisplay(pc::Machine &machine, bool gb2312, bool ctrl_c_key = false);
  ~TerminalDisplay() override;  // gives the terminal back
  TerminalDisplay(const TerminalDisplay &) = delete;
  TerminalDisplay &operator=(const TerminalDisplay &) = delete;

  void present(const pc::Screen &screen) override;
  void bell() override;
  bool has_news() const override;

  // Any thread: the terminal changed its size.
  void note_resize() { resized_.store(true); }
  // Give the terminal back now (idempotent).  Main flow only.
  void give_back();

  void suspend() override;
  void resume(const std::function<bool()> &give_up) override;
  bool disturbed() override;

 private:
  struct Session;
  bool take();

  pc::Machine &machine_;
  bool gb2312_;
  bool ctrl_c_key_;
  struct Dump;
  std::unique_ptr<Dump> dump_;
  bool tried_ = false;
  std::unique_ptr<Session> session_;
  std::atomic<bool> resized_{false};
  std::mutex mu_;           // the terminal: frames, bell, suspend and resume
  bool suspended_ = false;  // given back for a stop: nothing is taken or drawn
};

}  // namespace host
