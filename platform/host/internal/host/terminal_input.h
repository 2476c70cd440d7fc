// The terminal's input thread: reads the bytes the terminal sends, decodes
// them into BIOS key codes and mouse presses, and hands them to the machine.
//
// poll() waits on the terminal and on a stop descriptor, with the decoder's
// own deadline as the time-out (a lone ESC becomes the Esc key once the escape
// delay has passed), so an idle terminal costs no processor time.  A terminal
// that hangs up ends the thread; the SIGHUP that comes with it ends the
// program.
#pragma once

#include <thread>

namespace pc {
class Machine;
}

namespace host {

class TerminalInput {
 public:
  TerminalInput(int tty_fd, pc::Machine &machine);
  ~TerminalInput();  // stops and joins the thread
  TerminalInput(const TerminalInput &) = delete;
  TerminalInput &operator=(const TerminalInput &) = delete;

 private:
  void run();

  int tty_fd_;
  pc::Machine &machine_;
  int stop_fd_ = -1;
  std::thread thread_;
};

}  // namespace host
