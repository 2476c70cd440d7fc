"""The terminal side of the host, on the real program in tmux: PC glyphs and
colours in the pane, GB2312 pairs as double-width characters, a terminal too
small, every way out giving the terminal back with its exit code, --help, and
the screen dump without any terminal."""

import os
import pathlib
import re
import signal
import subprocess
import time

import qlxe2e
from qlxe2e import expect

TITLE = "QLX Test Program (Version 1.20)"
HELP_HINT = "(Alt-X) Exit"

# ANSI colour of each PC colour (PC 1 blue = ANSI 4, PC 4 red = ANSI 1).
PC_TO_ANSI = [0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15]


def start(ctx, program="qlxtest", **kw):
    kw.setdefault("com1", False)
    s = ctx.start(program, **kw)
    s.wait_text(HELP_HINT, row=24)
    return s


def styled_rows(s):
    """The pane as rows of (character, fg, bg), from tmux's SGR rendering.
    Colours are ANSI numbers 0-15, None for the default."""
    out = s._tmux("capture-pane", "-p", "-e", "-N", "-t", "qlx")
    rows = []
    fg = bg = None
    for line in out.split("\n"):
        row = []
        for m in re.finditer(r"\x1b\[([0-9;:]*)m|([^\x1b])", line):
            if m.group(2) is not None:
                row.append((m.group(2), fg, bg))
                continue
            params = [int(p) if p else 0 for p in re.split("[;:]", m.group(1))] or [0]
            i = 0
            while i < len(params):
                p = params[i]
                if p == 0:
                    fg = bg = None
                elif 30 <= p <= 37:
                    fg = p - 30
                elif 90 <= p <= 97:
                    fg = p - 90 + 8
                elif 40 <= p <= 47:
                    bg = p - 40
                elif 100 <= p <= 107:
                    bg = p - 100 + 8
                elif p in (38, 48) and i + 2 < len(params) and params[i + 1] == 5:
                    if p == 38:
                        fg = params[i + 2]
                    else:
                        bg = params[i + 2]
                    i += 2
                elif p == 39:
                    fg = None
                elif p == 49:
                    bg = None
                i += 1
        rows.append(row)
    return rows


def pane_lines(s):
    return s.pane_text().split("\n")


def wait_pane(s, predicate, what, timeout=10.0):
    """The pane's lines once predicate(lines) holds (the dump is written just
    before the terminal is drawn, so the pane may lag a moment behind it)."""
    deadline = time.monotonic() + timeout
    while True:
        lines = pane_lines(s)
        if predicate(lines):
            return lines
        if time.monotonic() >= deadline:
            raise qlxe2e.E2EError("pane never showed %s:\n%s" % (what, "\n".join(lines)))
        time.sleep(0.05)


def test_pane_shows_pc_glyphs_and_pc_colours(ctx):
    s = start(ctx)
    scr = s.screen()
    lines = wait_pane(s, lambda lines: len(lines) > 24 and lines[24].endswith(HELP_HINT), "the help line")
    expect(lines[0].strip() == TITLE, "title row in the pane: %r" % lines[0], scr)
    expect(lines[2] == "\u2593" * 80, "desktop row should be 80 dark shades: %r" % lines[2], scr)
    rows = styled_rows(s)
    # Every cell of the title row and the desktop in the colours its
    # attribute names: 0x3E yellow on cyan, 0x17 light grey on blue.
    for row, col in ((0, 0), (0, 30), (2, 0), (2, 79), (12, 40)):
        attr = scr.attr(row, col)
        ch, fg, bg = rows[row][col]
        expect((fg, bg) == (PC_TO_ANSI[attr & 15], PC_TO_ANSI[attr >> 4]),
               "cell %d,%d attr %02X shown as fg %s bg %s" % (row, col, attr, fg, bg), scr)
    # The menu bar's 0xF1 (blue on bright white) needs the bright background
    # that blinking off gives.
    expect(not scr.blink, "blinking should be off", scr)
    ch, fg, bg = rows[1][79]
    attr = scr.attr(1, 79)
    expect(bg == PC_TO_ANSI[attr >> 4], "menu bar background %s for attr %02X" % (bg, attr), scr)


def test_chinese_build_draws_pairs_as_double_width_characters(ctx):
    s = ctx.start("qlxtest-cn", com1=False)
    scr = s.wait_for(lambda scr: "QLX" in scr.text(0), what="title")
    col = scr.text(0).index("QLX")
    line = wait_pane(s, lambda lines: "\u901a\u7528\u6d4b\u8bd5\u7a0b\u5e8f" in lines[0], "the title")[0]
    expect(line.startswith(" " * col + "QLX \u901a\u7528\u6d4b\u8bd5\u7a0b\u5e8f (\u7248\u672c 1.10)"),
           "title row in the pane: %r" % line, scr)
    # The shaded desktop stays shades (it is no text), and the row keeps its
    # 80 columns: every wide character covers two cells.
    expect(pane_lines(s)[2] == "\u2593" * 80, "desktop row: %r" % pane_lines(s)[2], scr)


def test_small_terminal_clips_with_a_notice_and_resize_redraws(ctx):
    s = start(ctx)
    wait_pane(s, lambda lines: len(lines) > 24 and lines[24].endswith(HELP_HINT), "the help line")
    s._tmux("resize-window", "-t", "qlx", "-x", "60", "-y", "20")
    lines = wait_pane(s, lambda lines: len(lines) >= 20 and "clipped" in lines[19],
                      "the notice on the last row of a 60x20 pane")
    expect(lines[0].startswith(" " * 25 + "QLX Test"), "top-left part not shown: %r" % lines[0])
    s._tmux("resize-window", "-t", "qlx", "-x", "80", "-y", "25")
    wait_pane(s, lambda lines: len(lines) > 24 and lines[24].endswith(HELP_HINT)
              and not any("clipped" in line for line in lines), "the full screen again after growing")


def test_break_signals_end_with_128_plus_n_and_give_the_terminal_back(ctx):
    for signo in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGQUIT):
        s = start(ctx)
        s.signal(signo)
        rc = s.wait_exit()
        expect(rc == 128 + signo, "%s: exit %s, want %d" % (signal.Signals(signo).name, rc, 128 + signo))
        s.expect_terminal_restored()


def test_terminal_modes_while_running(ctx):
    # Every byte reaches the program (no flow control, no CR to NL, no
    # suspend or literal-next key, no echo, no line editing).  In qlxtest
    # Ctrl-C is a key too (the interrupt character is off); signals stay on
    # for the others (keydemo's Ctrl-C is its break).
    s = start(ctx)
    tty = s._tmux("display-message", "-p", "-t", "qlx", "#{pane_tty}").strip()
    modes = subprocess.run(["stty", "-a", "-F", tty], capture_output=True, text=True).stdout
    words = set(re.split(r"[\s;]+", modes))
    for want in ("isig", "-icanon", "-echo", "-ixon", "-icrnl", "-iexten"):
        expect(want in words, "tty mode %s missing:\n%s" % (want, modes))
    for want in ("intr = <undef>", "susp = <undef>", "lnext = <undef>", "min = 1"):
        expect(want in modes, "tty setting %r missing:\n%s" % (want, modes))
    flags = s.pane_flags()
    expect(flags.get("mouse_standard_flag") or flags.get("mouse_button_flag"), "mouse reporting off: %s" % flags)
    expect(flags.get("mouse_sgr_flag"), "SGR mouse reports off: %s" % flags)


def test_keypad_keys_give_the_pc_keypad_codes(ctx):
    # Unless the terminal is in application keypad mode, tmux and screen send
    # keypad Enter as a line feed, which is Ctrl-J on the PC: keypad Enter
    # must open the Test screen from the bar as Enter does.
    s = start(ctx)
    s.wait_text("Test", row=1)
    expect(s.pane_flags().get("keypad_flag"), "application keypad off: %s" % s.pane_flags())
    s.keys("KPEnter")
    s.wait_for(lambda scr: scr.text(24, 0, 26) == "(ALT-C) Clear (ALT-M) Menu", what="the test screen",
               timeout=5.0)
    s.keys("M-x")
    s.wait_text("Sure Exit")
    s.keys("y")
    expect(s.wait_exit() == 0, "Alt-X, Y: exit %s" % s.exit_code)
    s.expect_terminal_restored()
    expect(not s.pane_flags().get("keypad_flag"), "application keypad left on: %s" % s.pane_flags())


def test_crash_signals_give_the_terminal_back(ctx):
    for signo in (signal.SIGSEGV, signal.SIGABRT):
        s = start(ctx)
        s.signal(signo)
        rc = s.wait_exit()
        # In a sanitizer build the sanitizer's own handler takes the fault
        # after the terminal is given back, reports it and exits its own way.
        by_sanitizer = rc != 0 and "Sanitizer" in s.stderr()
        expect(rc == 128 + signo or by_sanitizer,
               "%s: exit %s, want %d%s" % (signal.Signals(signo).name, rc, 128 + signo, s._stderr_note()))
        s.expect_terminal_restored()


def test_normal_exit_gives_the_terminal_back(ctx):
    s = start(ctx)
    s.keys("M-x")
    s.wait_text("Sure Exit")
    s.keys("y")
    expect(s.wait_exit() == 0, "Alt-X, Y: exit %s" % s.exit_code)
    s.expect_terminal_restored()


def test_warnings_show_again_after_the_screen_is_given_back(ctx):
    # Standard error is the pane itself: nothing may be written over the
    # screen, and what was said shows once the program has ended.
    s = ctx.start("qlxtest", com1="/nonexistent/ttyQLX", stderr_file=False)
    deadline = time.monotonic() + 10
    while HELP_HINT not in s.pane_text() and time.monotonic() < deadline:
        time.sleep(0.05)
    expect("/nonexistent/ttyQLX" not in s.pane_text(), "a warning is on the screen:\n%s" % s.pane_text())
    s.keys("M-x")
    s.wait_text("Sure Exit")
    s.keys("y")
    s.expect_terminal_restored()
    text = s.pane_text()
    after = text[text.index("qlxe2e: start"):]
    expect("/nonexistent/ttyQLX" in after, "no warning after the program:\n%s" % text)


def run_plain(ctx, args, env_extra, **kw):
    exe = str(ctx.bin / "qlxtest")
    env = dict(os.environ, QLX_COM1="none", QLX_COM2="none", LANG="C.UTF-8")
    env.update(env_extra)
    work = ctx.tmp / "work"
    work.mkdir(exist_ok=True)
    # A new session: no controlling terminal, so /dev/tty cannot be opened.
    return subprocess.Popen([exe] + args, env=env, cwd=str(work), stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True, **kw)


def test_help_prints_usage_and_exits_0(ctx):
    p = run_plain(ctx, ["--help"], {})
    out, err = p.communicate(timeout=10)
    expect(p.returncode == 0, "--help: exit %s" % p.returncode)
    expect(b"qlxtest" in out and b"\x1b" not in out, "--help output: %r" % out)
    expect(not (ctx.tmp / "work" / "QLXTest.ini").exists(), "--help must not start the program")


def test_without_a_terminal_the_dump_is_still_written(ctx):
    video = ctx.tmp / "screen.bin"
    p = run_plain(ctx, [], {"QLX_VIDEO": str(video)})
    try:
        deadline = time.monotonic() + 10
        scr = None
        while time.monotonic() < deadline:
            try:
                data = video.read_bytes()
                if len(data) == qlxe2e.DUMP_SIZE:
                    scr = qlxe2e.Screen(data)
                    if HELP_HINT in scr.text(24):
                        break
            except FileNotFoundError:
                pass
            time.sleep(0.05)
        expect(scr is not None and TITLE in scr.text(0), "no screen dump without a terminal")
        p.send_signal(signal.SIGTERM)
        out, err = p.communicate(timeout=10)
        expect(p.returncode == 128 + signal.SIGTERM, "SIGTERM headless: exit %s" % p.returncode)
        expect(b"\x1b" not in out, "terminal output on standard output: %r" % out[:200])
        leftovers = [n.name for n in ctx.tmp.iterdir() if n.name.startswith("screen.bin.")]
        expect(not leftovers, "temporary dump files left: %s" % leftovers)
    finally:
        if p.poll() is None:
            p.kill()
            p.wait()


if __name__ == "__main__":
    qlxe2e.main()
