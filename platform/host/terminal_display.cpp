#include "host/terminal_display.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <langinfo.h>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <ncursesw/curses.h>

#include "host/crash_restore.h"
#include "host/dump_writer.h"
#include "host/fd_io.h"
#include "host/frame.h"
#include "host/gb2312_text.h"
#include "host/job_control.h"
#include "host/notice_line.h"
#include "host/screen_dump.h"
#include "host/signal_thread.h"
#include "host/status_line.h"
#include "host/stderr_hold.h"
#include "host/terminal_input.h"
#include "host/text_colours.h"
#include "host/warnings.h"

namespace host {

void prepare_terminal_locale() {
  // ncursesw writes UTF-8 only under a UTF-8 character type.  setlocale may
  // not run beside other threads, so the boot does this before it starts any.
  static bool done = false;
  if (done) return;
  done = true;
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

namespace {

// Mouse reporting (presses, SGR coordinates), xterm's modifyOtherKeys, so
// that Ctrl-Backspace and friends can be told apart, Alt / Meta sent as an
// ESC prefix (xterm's default sends Alt-x as a UTF-8 character, which no PC
// key stands for), and the application keypad, so the keypad keys come as
// keys of their own (tmux and screen otherwise send keypad Enter as a line
// feed, which is Ctrl-J on the PC).  The off forms also ask xterm to restore
// the private modes it had saved when they were switched on.
constexpr char kModesOn[] = "\x1b[?1000;1006;1036;1039s\x1b[?1000h\x1b[?1006h\x1b[?1036h\x1b[?1039h\x1b[>4;1m\x1b=";
constexpr char kModesOff[] = "\x1b>\x1b[>4m\x1b[?1039l\x1b[?1036l\x1b[?1006l\x1b[?1000l\x1b[?1000;1006;1036;1039r";

// Switch the extensions off again; then reports already on their way (a
// late mouse event, a key) must not land in the shell: read them away for a
// short while.
void switch_extensions_off(int fd) {
  write_all(fd, kModesOff, sizeof kModesOff - 1);
  for (int quiet = 0, rounds = 0; quiet < 3 && rounds < 25; ++rounds) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
      char buf[256];
      if (::read(fd, buf, sizeof buf) <= 0) break;
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  tcflush(fd, TCIFLUSH);
}

std::string capability(const char *name) {
  char *s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char *>(-1)) return {};
  return s;
}

// ncurses takes over SIGTSTP at newterm() when it finds the default action
// there, and then sets and restores that handler around every doupdate(): two
// rt_sigaction calls a frame.  The signal thread does the suspending here
// (suspend() and resume(); the terminal's suspend key is switched off, and a
// handler running on whatever thread the signal lands would redraw behind
// the main flow's back), so newterm() is shown SIGTSTP ignored: ncurses then
// leaves it alone for good, and the default action is put back right after.
SCREEN *newterm_without_suspend_handler(FILE *out, FILE *in) {
  // clang-format off
  struct sigaction ignore {}, before {};
  // clang-format on
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  const bool held = sigaction(SIGTSTP, &ignore, &before) == 0;
  SCREEN *term = newterm(nullptr, out, in);
  if (held) sigaction(SIGTSTP, &before, nullptr);
  return term;
}

}  // namespace

struct TerminalDisplay::Dump {
  explicit Dump(std::string path) : writer(std::move(path)) {}
  DumpWriter writer;
};

struct TerminalDisplay::Session {
  struct Style {
    bool known = false;
    attr_t attrs = A_NORMAL;
    int pair = 0;
  };

  int fd = -1;
  FILE *out = nullptr;
  FILE *in = nullptr;
  SCREEN *term = nullptr;
  termios saved{};
  std::vector<std::function<void()>> undo;
  std::unique_ptr<StderrHold> stderr_hold;
  std::unique_ptr<TerminalInput> input;
  std::unique_ptr<Gb2312Converter> gb2312;
  termios prog{};           // the program's modes, as the terminal took them
  bool away = false;        // given back for a stop: the exit leaves it alone
  std::string crash_reset;  // what a crash writes to give it back

  int colours = 0;
  bool bright_bg = true;      // enough pairs for 16 backgrounds
  bool default_pair = false;  // one pair short: grey on black is pair 0
  bool colour_ok = false;
  Style styles[256];
  bool styles_blink = true;

  Frame shown{};      // what the terminal shows now
  Frame next{};       // the frame being presented (rows laid out afresh where the screen changed)
  pc::Screen last{};  // screen memory of the last presented frame
  bool full = true;   // next frame redraws everything
  int lines = 0, cols = 0;

  uint64_t notice_version = 0;  // of the notice line last taken
  std::string notice;           // the notice line's text; empty: none
  int outside_row = -1;         // the row below the PC screen where it is drawn, or -1
  uint64_t status_version = 0;  // of the status row last taken
  std::string status;           // the status row as drawn; empty: not drawn

  ~Session() {
    for (auto it = undo.rbegin(); it != undo.rend(); ++it) (*it)();
  }

  // The steps of taking the terminal (TerminalDisplay::take), in order.
  bool open_terminal();
  bool open_streams();
  bool start_curses();
  void set_program_modes(bool ctrl_c_key);
  void choose_colours();
  void arm_crash_restore();
  void start_frames();
  void start_input(pc::Machine &machine);

  const Style &style(uint8_t attr, bool blink) {
    if (blink != styles_blink) {
      for (Style &s : styles) s.known = false;
      styles_blink = blink;
    }
    Style &s = styles[attr];
    if (s.known) return s;
    s.known = true;
    s.attrs = A_NORMAL;
    s.pair = 0;
    if (!colour_ok) {
      // Monochrome: light backgrounds as reverse video, bright as bold.
      if ((attr & 0x70) != 0 && (attr & 0x07) == 0) s.attrs |= A_REVERSE;
      if (attr & 0x08) s.attrs |= A_BOLD;
      if (blink && (attr & 0x80)) s.attrs |= A_BLINK;
      return s;
    }
    CellColours cc = cell_colours(attr, blink, colours);
    if (!bright_bg) cc.bg &= 7;
    if (cc.bold) s.attrs |= A_BOLD;
    if (cc.blink) s.attrs |= A_BLINK;
    if (default_pair && cc.fg == 7 && cc.bg == 0) return s;
    int pair = alloc_pair(cc.fg, cc.bg);
    s.pair = pair < 0 ? 0 : pair;
    return s;
  }

  void draw_glyph(int r, int c, const Glyph &g, bool blink) {
    if (r >= lines || c >= cols) return;
    const Style &st = style(g.attr, blink);
    wchar_t text[2] = {g.ch, 0};
    if (g.part == Glyph::kWideLeft && c + 1 >= cols) text[0] = L' ';  // half a character would not fit
    if (text[0] == 0) text[0] = L' ';
    cchar_t cc;
    int pair = st.pair;
    setcchar(&cc, text, st.attrs, 0, &pair);
    mvwadd_wch(stdscr, r, c, &cc);
  }

  // Where the notice line goes: the 26th row when the terminal has one,
  // else over row 25 (the last row, on a smaller terminal); -1: nowhere.
  int notice_row() const {
    if (notice.empty() || cols <= 0) return -1;
    return lines > pc::kRows ? pc::kRows : std::min(lines, pc::kRows) - 1;
  }

  // The notice line as the glyphs of one row of the PC screen's width.
  void notice_glyphs(Glyph (&row)[pc::kCols]) const {
    for (int c = 0; c < pc::kCols; ++c) {
      const size_t i = static_cast<size_t>(c);
      const unsigned char ch = i < notice.size() ? static_cast<unsigned char>(notice[i]) : ' ';
      row[c] = Glyph{ch >= 0x20 && ch < 0x7F ? wchar_t(ch) : L'?', kNoticeAttr, Glyph::kSingle};
    }
  }

  void draw_outside_notice(int row, bool blink) {
    Glyph glyphs[pc::kCols];
    notice_glyphs(glyphs);
    for (int c = 0; c < pc::kCols; ++c) draw_glyph(row, c, glyphs[c], blink);
    outside_row = row;
  }

  void clear_outside_notice() {
    if (outside_row >= 0 && outside_row < lines) {
      wattr_set(stdscr, A_NORMAL, 0, nullptr);
      wmove(stdscr, outside_row, 0);
      wclrtoeol(stdscr);
    }
    outside_row = -1;
  }

  // The status row on the 26th row, where the notice line does not stand;
  // drawn only when its text changed (or everything is redrawn).
  void draw_status_row(bool redraw, bool blink) {
    if (lines <= pc::kRows || notice_row() == pc::kRows) {
      status.clear();  // the notice has the row, or there is no row
      return;
    }
    const std::string text = status_row(static_cast<size_t>(std::max(cols, pc::kCols)));
    if (!redraw && text == status) return;
    status = text;
    if (text.empty()) {
      wattr_set(stdscr, A_NORMAL, 0, nullptr);
      wmove(stdscr, pc::kRows, 0);
      wclrtoeol(stdscr);
      return;
    }
    const int width = std::max(pc::kCols, static_cast<int>(text.size()));
    for (int c = 0; c < width; ++c) {
      const size_t i = static_cast<size_t>(c);
      const unsigned char ch = i < text.size() ? static_cast<unsigned char>(text[i]) : ' ';
      draw_glyph(pc::kRows, c, Glyph{ch >= 0x20 && ch < 0x7F ? wchar_t(ch) : L'?', kStatusAttr, Glyph::kSingle}, blink);
    }
  }

  void draw_notice() {
    if (lines >= pc::kRows && cols >= pc::kCols) return;
    std::string note = " terminal " + std::to_string(cols) + "x" + std::to_string(lines) + ", screen 80x25: clipped ";
    if (static_cast<int>(note.size()) > cols) note.resize(static_cast<size_t>(cols > 0 ? cols : 0));
    wattr_set(stdscr, A_REVERSE, 0, nullptr);
    mvwaddnstr(stdscr, lines - 1, 0, note.c_str(), static_cast<int>(note.size()));
    wattr_set(stdscr, A_NORMAL, 0, nullptr);
  }
};

TerminalDisplay::TerminalDisplay(pc::Machine &machine, bool gb2312, bool ctrl_c_key)
    : machine_(machine), gb2312_(gb2312), ctrl_c_key_(ctrl_c_key) {
  prepare_terminal_locale();
  const char *video = std::getenv("QLX_VIDEO");
  if (video && *video) dump_ = std::make_unique<Dump>(video);
}

TerminalDisplay::~TerminalDisplay() { give_back(); }

// Taking the terminal, step by step.  Each step registers the undo of what
// it changed as soon as it has changed it, so a step that fails leaves the
// undo list to give back exactly what the steps before it took.
bool TerminalDisplay::Session::open_terminal() {
  fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  const int own = fd;
  undo.push_back([own] { ::close(own); });
  // Started in the background: the shell has the terminal until it brings
  // the program to the foreground (a break on its way gives up waiting).
  if (!wait_for_foreground(fd, [] { return break_signal_pending(); })) return false;
  if (tcgetattr(fd, &saved) != 0) return false;
  const termios modes = saved;
  undo.push_back([this, own, modes] {
    if (!away) tcsetattr(own, TCSAFLUSH, &modes);
  });
  return true;
}

// ncurses gets streams of its own (closing them leaves `fd` open).
bool TerminalDisplay::Session::open_streams() {
  for (auto [stream, how] : {std::pair{&out, "w"}, std::pair{&in, "r"}}) {
    int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    *stream = copy < 0 ? nullptr : fdopen(copy, how);
    if (!*stream && copy >= 0) ::close(copy);
  }
  if (!out || !in) {
    if (out) fclose(out);
    if (in) fclose(in);
    return false;
  }
  FILE *o = out, *i = in;
  undo.push_back([o, i] {
    fclose(o);
    fclose(i);
  });
  return true;
}

bool TerminalDisplay::Session::start_curses() {
  term = newterm_without_suspend_handler(out, in);
  if (!term) {
    warn("terminal: cannot use terminal type \"" + std::string(std::getenv("TERM") ? std::getenv("TERM") : "") +
         "\"; running without a screen");
    return false;
  }
  warnings_screen_taken(true);
  stderr_hold = std::make_unique<StderrHold>();
  SCREEN *screen = term;
  undo.push_back([this, screen] {
    set_term(screen);
    if (!away) endwin();
    delscreen(screen);
    stderr_hold.reset();
    warnings_screen_taken(false);
  });
  set_term(term);
  if (capability("cup").empty()) {
    // A terminal that cannot place its cursor (TERM=dumb) cannot show a
    // full screen; the undo list takes ncurses down again.
    warn("terminal: terminal type \"" + std::string(termname()) +
         "\" cannot place the cursor; running without a screen");
    return false;
  }
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  return true;
}

// Every byte to the program: no flow control, no CR / NL mapping, no
// suspend or literal-next keys; Ctrl-C stays the interrupt unless the
// program takes it as a key (a SIGINT from outside still ends it).  The
// saved modes' undo (open_terminal) puts them back.
void TerminalDisplay::Session::set_program_modes(bool ctrl_c_key) {
  termios mode{};
  if (tcgetattr(fd, &mode) != 0) return;
  mode.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP);
  mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  mode.c_lflag |= ISIG;
  mode.c_cc[VSUSP] = _POSIX_VDISABLE;
  mode.c_cc[VQUIT] = _POSIX_VDISABLE;
  mode.c_cc[VLNEXT] = _POSIX_VDISABLE;
  if (ctrl_c_key) mode.c_cc[VINTR] = _POSIX_VDISABLE;
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &mode);
  tcgetattr(fd, &prog);
  def_prog_mode();
}

void TerminalDisplay::Session::choose_colours() {
  if (has_colors() && start_color() == OK) {
    colours = COLORS;
    colour_ok = true;
    if (COLORS < 8)
      colour_ok = false;
    else if (COLORS < 16 || COLOR_PAIRS < 257)
      warn("terminal: only " + std::to_string(COLORS) + " colours and " + std::to_string(COLOR_PAIRS) +
           " colour pairs; bright colours are approximated");
  }
  // Pair 0 is the terminal's default and cannot be set, so 16 x 16
  // combinations need 257 pairs.  With fewer, bright backgrounds go first
  // (16 x 8), then bright foregrounds (8 x 8, shown bold).
  if (colours >= 16 && COLOR_PAIRS < 257) bright_bg = false;
  if (colours >= 16 && COLOR_PAIRS < 129) colours = 8;
  if (colours < 16 && COLOR_PAIRS < 65) default_pair = true;
}

// What a crash must undo, prepared now.
void TerminalDisplay::Session::arm_crash_restore() {
  crash_reset = kModesOff + capability("sgr0") + capability("cnorm") + capability("rmcup");
  crash_restore_arm_terminal(fd, saved, crash_reset.data(), static_cast<int>(crash_reset.size()));
  undo.push_back([] { crash_restore_disarm_terminal(); });
}

// Until the screen has once been given back and taken again, ncurses
// flushes its output after every cursor motion, which cuts each frame into
// several writes to the terminal (a 9600-baud flood shows a thousand frames
// a second).  One endwin() before the first frame puts it in its running
// state, where a frame goes out in one write.  And it need not look for
// waiting input before each frame (a poll, to stop an update half-way): the
// input thread reads the terminal, not ncurses.  Then the terminal's
// extensions (mouse reports, keypad mode) go on.
void TerminalDisplay::Session::start_frames() {
  typeahead(-1);
  endwin();
  werase(stdscr);
  wnoutrefresh(stdscr);
  doupdate();
  write_all(fd, kModesOn, sizeof kModesOn - 1);
  const int own = fd;
  undo.push_back([this, own] {
    if (!away) switch_extensions_off(own);
  });
}

void TerminalDisplay::Session::start_input(pc::Machine &machine) {
  input = std::make_unique<TerminalInput>(fd, machine);
  undo.push_back([this] { input.reset(); });
}

bool TerminalDisplay::take() {
  tried_ = true;
  auto s = std::make_unique<Session>();
  if (!s->open_terminal() || !s->open_streams() || !s->start_curses()) return false;
  s->set_program_modes(ctrl_c_key_);
  s->choose_colours();
  s->lines = LINES;
  s->cols = COLS;
  if (gb2312_) s->gb2312 = std::make_unique<Gb2312Converter>();
  s->arm_crash_restore();
  s->start_frames();
  s->start_input(machine_);
  session_ = std::move(s);
  return true;
}

void TerminalDisplay::give_back() {
  std::lock_guard<std::mutex> hold(mu_);
  session_.reset();
}

void TerminalDisplay::present(const pc::Screen &screen) {
  // The terminal is taken before the first frame is dumped: whoever watches
  // the dump may type as soon as it shows, and keys typed while the line
  // discipline is still cooked arrive translated (Enter as a line feed).
  std::lock_guard<std::mutex> hold(mu_);
  if (!tried_ && !suspended_ && !take()) warnings_screen_taken(false);  // no screen after all: the boot's hold ends
  if (dump_) dump_->writer.post(screen);
  Session *s = session_.get();
  if (!s || suspended_) return;
  set_term(s->term);

  if (resized_.exchange(false)) {
    winsize ws{};
    if (ioctl(s->fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) resize_term(ws.ws_row, ws.ws_col);
    s->lines = LINES;
    s->cols = COLS;
    werase(stdscr);
    clearok(curscr, TRUE);
    s->full = true;
    s->outside_row = -1;  // erased with the rest
  }
  const uint64_t notice_version = host::notice_version();
  const bool notice_moved = notice_version != s->notice_version;
  const uint64_t status_version = host::status_version();
  const bool status_moved = status_version != s->status_version;
  s->status_version = status_version;
  if (!s->full && !notice_moved && !status_moved && pc::same_frame(screen, s->last)) return;
  if (notice_moved) {
    s->notice_version = notice_version;
    s->notice = notice_line();
  }
  const bool redraw_notice = s->full || notice_moved;

  // Only the rows whose screen memory changed are laid out again and
  // compared (all of them after a resize, a change of the blink switch or
  // of the notice line, and while the terminal is too small).  The notice
  // line over a row of the PC screen is laid into the frame, so the cells
  // under it come back by themselves once it goes.
  const bool small_now = s->lines < pc::kRows || s->cols < pc::kCols;
  const bool all = s->full || screen.blink != s->last.blink || notice_moved || small_now;
  bool rows[pc::kRows];
  const int notice_row = s->notice_row();
  for (int r = 0; r < pc::kRows; ++r) {
    rows[r] = all || !same_row(screen, s->last, r);
    if (!rows[r]) continue;
    layout_row(screen, r, s->gb2312.get(), s->next.cells[r]);
    if (r == notice_row) s->notice_glyphs(s->next.cells[r]);
  }
  const Frame &now = s->next;
  if (s->full || screen.blink != s->last.blink) {
    Frame none;
    for (auto &row : none.cells)
      for (Glyph &g : row) g.part = 0xFF;  // differs from every glyph
    for_each_changed(none, now, [&](int r, int c, const Glyph &g) { s->draw_glyph(r, c, g, screen.blink); });
  } else {
    for_each_changed(
        s->shown, now, [&](int r, int c, const Glyph &g) { s->draw_glyph(r, c, g, screen.blink); }, rows);
  }
  for (int r = 0; r < pc::kRows; ++r)
    if (rows[r]) std::copy(std::begin(now.cells[r]), std::end(now.cells[r]), std::begin(s->shown.cells[r]));
  s->last = screen;
  s->full = false;

  if (redraw_notice) {
    if (notice_row >= pc::kRows) {
      if (s->outside_row != notice_row) s->clear_outside_notice();
      s->draw_outside_notice(notice_row, screen.blink);
    } else {
      s->clear_outside_notice();
    }
  }
  s->draw_status_row(redraw_notice, screen.blink);

  const bool small = s->lines < pc::kRows || s->cols < pc::kCols;
  const bool clipped_notice = small && notice_row < 0;  // a wire's notice says more
  if (clipped_notice) {
    s->draw_notice();
    // The notice covers cells that must come back once it goes.
    for (int c = 0; c < pc::kCols; ++c)
      if (s->lines - 1 < pc::kRows && s->lines >= 1) s->shown.cells[s->lines - 1][c].part = 0xFF;
  }
  const int cr = screen.cursor_row, cc = screen.cursor_col;
  const int last_row = small ? s->lines - 1 : pc::kRows;  // rows above it show the PC screen
  const bool cursor_on = screen.cursor_visible && cr >= 0 && cc >= 0 && cr < last_row && cc < s->cols &&
                         cr < pc::kRows && cc < pc::kCols && cr != notice_row;
  if (cursor_on) wmove(stdscr, cr, cc);
  curs_set(cursor_on ? 1 : 0);
  wnoutrefresh(stdscr);
  doupdate();
}

// On the main flow, as present(): the fields it reads are present()'s.
bool TerminalDisplay::has_news() const {
  const Session *s = session_.get();
  return s && s->lines > pc::kRows && host::status_version() != s->status_version;
}

void TerminalDisplay::bell() {
  std::lock_guard<std::mutex> hold(mu_);
  Session *s = session_.get();
  if (!s || suspended_) return;
  set_term(s->term);
  beep();
}

void TerminalDisplay::suspend() {
  std::lock_guard<std::mutex> hold(mu_);
  if (suspended_) return;
  suspended_ = true;
  Session *s = session_.get();
  if (!s) return;
  s->input.reset();  // the shell reads the keys from now on
  crash_restore_disarm_terminal();
  s->away = true;
  if (!in_foreground(s->fd)) return;  // the shell's already, however it left it
  switch_extensions_off(s->fd);
  set_term(s->term);
  endwin();  // attributes, cursor shown, the normal screen
  tcsetattr(s->fd, TCSAFLUSH, &s->saved);
}

bool TerminalDisplay::disturbed() {
  std::lock_guard<std::mutex> hold(mu_);
  if (suspended_) return true;
  Session *s = session_.get();
  termios now{};
  if (!s || tcgetattr(s->fd, &now) != 0) return false;
  const termios &mine = s->prog;
  return now.c_iflag != mine.c_iflag || now.c_oflag != mine.c_oflag || now.c_cflag != mine.c_cflag ||
         now.c_lflag != mine.c_lflag || std::memcmp(now.c_cc, mine.c_cc, sizeof now.c_cc) != 0;
}

void TerminalDisplay::resume(const std::function<bool()> &give_up) {
  {
    std::lock_guard<std::mutex> hold(mu_);
    if (!suspended_) return;
    Session *s = session_.get();
    if (s) {
      if (!wait_for_foreground(s->fd, give_up)) return;
      set_term(s->term);
      // Given back in the background, the terminal is as the stop left it;
      // the shell has had it since.
      if (!isendwin()) {
        switch_extensions_off(s->fd);
        endwin();
      }
      // The first update after endwin() sets the program's modes again and
      // enters the alternate screen; a cleared curscr makes it draw every
      // cell of the last frame.
      clearok(curscr, TRUE);
      wnoutrefresh(stdscr);
      doupdate();
      write_all(s->fd, kModesOn, sizeof kModesOn - 1);
      crash_restore_arm_terminal(s->fd, s->saved, s->crash_reset.data(), static_cast<int>(s->crash_reset.size()));
      s->away = false;
      s->input = std::make_unique<TerminalInput>(s->fd, machine_);
    }
    suspended_ = false;
    // The size may have changed meanwhile: the next frame asks and draws
    // everything again.
    resized_.store(true);
  }
  machine_.wake();
}

}  // namespace host
