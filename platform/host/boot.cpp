// The boot: brings the virtual PC up before a program's global objects are
// built, calls the program's main, and takes the PC down after the global
// objects are destroyed.
//
// One static object with the highest initialisation priority: built before,
// and destroyed after, every global object of the program (those have the
// default priority).  Its constructor answers the command line's platform
// options (command_line.h), refuses a wire of a malformed form in QLX_COM1
// or QLX_COM2 ("NAME: QLX_COM1='VALUE': what is wrong", exit 2) and to run
// with nothing to draw on ("NAME: no terminal to draw on", exit 2), blocks the break signals in
// every thread to come, installs the crash handlers, and starts
// the machine, the display (which takes the terminal at the first frame), the
// signal thread and the serial wires.  Its destructor takes them down in
// reverse order, which gives the terminal back on every normal way out:
// exit() from the program, the end of main and the end a break leads to.
//
// The program's main is called from here: the link renames it (--wrap=main,
// set by qlx_boot for every program), so main below is __wrap_main and the
// program's own is __real_main.  A break is raised on the main flow as
// pc::Break and unwinds the program's stack up to here, running every
// destructor on the way (a secret's wiper, the keypad's close command); the
// program then ends with 128 + the signal's number, like any end of main.
// Until the program's main is entered a break waits; once main returns or
// exit() is called it is ignored.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/command_line.h"
#include "host/crash_restore.h"
#include "host/notice_line.h"
#include "host/serial_ports.h"
#include "host/signal_thread.h"
#include "host/status_line.h"
#include "host/terminal_display.h"
#include "host/terminal_presence.h"
#include "host/warnings.h"
#include "pc/machine.h"
#include "pc/program.h"

namespace {

std::vector<std::string> command_line() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

class Boot {
 public:
  Boot() {
    std::vector<std::string> args = command_line();
    if (!args.empty()) args.erase(args.begin());
    const host::CommandLine line = host::parse_command_line(args, kQlxProgram);
    if (const int code = host::answer_command_line(line, kQlxProgram, stdout, stderr); code >= 0) std::exit(code);
    const auto environment = [](const char *name) -> const char * { return std::getenv(name); };
    if (const host::Fault fault = host::environment_wire_fault(line, kQlxProgram, environment)) {
      std::fprintf(stderr, "%s: %s\n", kQlxProgram.name, fault.text().c_str());
      std::exit(2);
    }
    host::set_command_line_rate_slots(line.rates);
    if (!host::has_somewhere_to_draw()) {
      std::fprintf(stderr, "%s: no terminal to draw on\n", kQlxProgram.name);
      std::exit(2);
    }
    host::block_host_signals();
    host::install_crash_handlers();
    host::prepare_terminal_locale();
    machine_ = std::make_unique<pc::Machine>(pc::MachineOptions{});
    // The program's global objects are built after this: nothing would catch
    // a break raised there.
    machine_->set_breaks(pc::Machine::Breaks::kHold);
    display_ = std::make_unique<host::TerminalDisplay>(*machine_, kQlxProgram.gb2312, kQlxProgram.ctrl_c_key);
    machine_->set_display(display_.get());
    host::TerminalDisplay *display = display_.get();
    signals_ = std::make_unique<host::SignalThread>(
        *machine_,
        [display, machine = machine_.get()] {
          display->note_resize();
          machine->wake();
        },
        display);
    // The notice line of a wire that is down shows at once, whatever the
    // program waits for.
    host::notice_on_change([machine = machine_.get()] { machine->wake(); });
    // The program may use its ports before its first frame takes the
    // terminal: what their wires warn of waits with the screen from here, so
    // it is told once, after the program, as it stands then.  The display
    // lets it go at once if it cannot take the terminal after all.
    if (host::has_controlling_terminal()) host::warnings_screen_taken(true);
    host::status_on_change([machine = machine_.get()] { machine->wake(); });
    host::SerialPortsOptions wires = host::serial_options_from_env();
    if (line.com1) wires.wires[0] = *line.com1;
    if (line.com2) wires.wires[1] = *line.com2;
    serial_ = host::attach_serial(*machine_, wires);
  }

  pc::Machine *machine() const { return machine_.get(); }

  ~Boot() {
    serial_.reset();
    host::notice_on_change(nullptr);
    host::status_on_change(nullptr);
    signals_.reset();
    if (machine_) machine_->set_display(nullptr);
    display_.reset();                    // the terminal is given back here
    host::warnings_screen_taken(false);  // a program that never drew: the boot's hold ends
    machine_.reset();
    host::remove_crash_handlers();
  }

 private:
  std::unique_ptr<pc::Machine> machine_;
  std::unique_ptr<host::TerminalDisplay> display_;
  std::unique_ptr<host::SignalThread> signals_;
  std::unique_ptr<host::SerialPorts> serial_;
};

__attribute__((init_priority(101))) Boot boot;

// exit() from inside the program (its quit command): the destructors that
// follow may wait or poll, and a break raised there would have no one to
// catch it.
void ignore_breaks_from_now() {
  if (pc::Machine *machine = boot.machine()) machine->set_breaks(pc::Machine::Breaks::kIgnore);
}

}  // namespace

extern "C" int __real_main(int argc, char **argv, char **envp);

extern "C" int __wrap_main(int argc, char **argv, char **envp) {
  pc::Machine *machine = boot.machine();
  if (!machine) return __real_main(argc, argv, envp);
  std::atexit(ignore_breaks_from_now);
  return host::run_entry(*machine, [&] { return __real_main(argc, argv, envp); });
}
