"""The serial wire as the user and other tools see it, on the real programs in
tmux: the rate of every choice of the settings dialog read back with plain
termios (qlxtest, qlxtest-cn; keydemo's 9600); the notice line on the pane
while a wire is down (a device that is missing and then made, a peer that
hangs up, the terminal's 26th row), never in the screen dump; each warning
once on standard error after the program; an RFC 2217 server that does not
control the port named while it lasts; a stale link to a pseudo-terminal
never followed; the program's own terminal refused; the dump's mode."""

import os
import pathlib
import re
import shutil
import socket
import stat
import tempfile
import termios
import threading
import time

import qlxe2e
from qlxe2e import expect
import test_qlxtest_shell as shell

HELP_FILE_COL = 54         # "QLXTEST.KEY" on the help line (screen row 24)
NOTICE_ATTR = "\x1b[97m\x1b[41m"   # bright white on red, as tmux writes it back
KEYDEMO_WELCOME, KEYDEMO_STATUS_ROW = "Welcome to Bramblevale!", 23
KEYS = "".join("KEY%04dX\n" % (k * 1111) for k in range(10))


def short_dir(ctx):
    """A directory with a short name, so that a notice naming a device in it
    fits its 80 columns whole (removed with the test's own directory)."""
    path = pathlib.Path(tempfile.mkdtemp(prefix="qn", dir="/tmp"))
    ctx._short = getattr(ctx, "_short", []) + [path]
    return path


def leave(s):
    """Alt-X, Y, in either language build."""
    s.keys("M-x")
    s.wait_for(lambda scr: scr.contains("(Y/N)"), what="the exit box")
    s.type("y")
    expect(s.wait_exit() == 0, "exit code %s%s" % (s.exit_code, s._stderr_note()))


def pane_lines(s, escapes=False):
    args = ["capture-pane", "-p", "-t", "qlx"] + (["-e"] if escapes else [])
    return s._tmux(*args, check=False).split("\n")


def pane_line(s, row, escapes=False):
    lines = pane_lines(s, escapes)
    return lines[row] if row < len(lines) else ""


def wait_pane(s, predicate, what, timeout=10.0):
    """Poll the pane until predicate(lines) holds; returns the lines."""
    deadline = time.monotonic() + timeout
    while True:
        lines = pane_lines(s)
        if predicate(lines):
            return lines
        if time.monotonic() >= deadline:
            raise qlxe2e.E2EError("pane: %s not seen within %.0fs:\n%s%s"
                                  % (what, timeout, "\n".join(lines), s._stderr_note()))
        time.sleep(0.05)


def line_is(row, text):
    return lambda lines: row < len(lines) and lines[row].rstrip() == text


def dump_never_holds(s, *texts):
    scr = s.screen()
    expect(scr is not None, "no screen dump")
    for t in texts:
        expect(not scr.contains(t), "the screen dump holds %r" % t, scr)


CLOCK = r"\d\d:\d\d:\d\d"     # a local time of day in a warning


def warnings_once(s, expected):
    """Each line of standard error once, and every expected warning there: a
    pattern (re.escape for the fixed parts, CLOCK for a time) that matches a
    whole line."""
    lines = [line for line in s.stderr().splitlines() if line.strip()]
    expect(len(lines) == len(set(lines)), "a warning written twice:\n" + s.stderr())
    for w in expected:
        expect(any(re.fullmatch(w, line) for line in lines),
               "warning %r not on standard error:\n%s" % (w, s.stderr()))


def output_speed(pty):
    attrs = termios.tcgetattr(pty.slave)
    return attrs[4], attrs[5]


def wait_speed(pty, constant, what):
    deadline = time.monotonic() + 5
    while output_speed(pty) != (constant, constant) and time.monotonic() < deadline:
        time.sleep(0.02)
    expect(output_speed(pty) == (constant, constant),
           "%s: tcgetattr gives speeds %s, want %s" % (what, output_speed(pty), (constant, constant)))


def test_every_rate_of_the_dialog_reads_back_with_plain_termios(ctx):
    for program, title, encoding in (("qlxtest", " Set ComPort Parameter ", "cp437"),
                                     ("qlxtest-cn", " 设置通讯端口参数 ", "gb2312")):
        s = ctx.start(program)
        s.wait_for(lambda scr: shell.on_bar(scr) and scr.text(24, HELP_FILE_COL, 11) == "QLXTEST.KEY",
                   what="%s start screen" % program)
        wait_speed(s.com1, termios.B9600, "%s at start" % program)
        # Down one rate at a time, then back up to 9600 through the dialog.
        for moves, rate, row in ((["Down"], 4800, 12), (["Down"], 2400, 13), (["Down"], 1200, 14),
                                 (["Up"] * 3, 9600, 11)):
            shell.open_settings(s, title=title, encoding=encoding)
            s.keys("Tab", "Tab", *moves)
            s.keys("Space")
            s.wait_for(lambda scr: shell.chosen(scr, row, 24, str(rate)), what="%d chosen" % rate)
            # OK by Tab and Enter: single bytes, which no escape delay can split.
            s.keys("Tab", "Tab")
            s.wait_for(lambda scr: scr.attr(17, 26) == 0xE3, what="focus on OK")
            s.keys("Enter")
            s.wait_for(lambda scr: scr.char(5, 20) == shell.SHADE, what="dialog accepted")
            wait_speed(s.com1, getattr(termios, "B%d" % rate), "%s at %d" % (program, rate))
        leave(s)


def test_keydemo_runs_its_line_at_9600_for_other_tools(ctx):
    keys = ctx.tmp / "transport.keys"
    keys.write_text(KEYS)
    os.chmod(keys, 0o600)
    s = ctx.start("keydemo", env={"KEYDEMO_KEYS": str(keys)})
    s.wait_text(KEYDEMO_WELCOME, row=KEYDEMO_STATUS_ROW)
    wait_speed(s.com1, termios.B9600, "keydemo")
    s.keys("F10")
    expect(s.wait_exit() == 0, "exit code %s" % s.exit_code)


def test_a_missing_device_shows_the_notice_until_it_is_made_and_after_a_hang_up(ctx):
    link = short_dir(ctx) / "ttyLATER"
    s = ctx.start("qlxtest", com1=str(link))
    missing = "COM1 %s: cannot open: No such file or directory; retrying" % link
    wait_pane(s, line_is(24, missing), "the notice over row 25")
    expect(pane_line(s, 24, escapes=True).startswith(NOTICE_ATTR + "COM1 "),
           "the notice in bright white on red: %r" % pane_line(s, 24, escapes=True))
    scr = s.wait_for(lambda scr: scr.text(24, HELP_FILE_COL, 11) == "QLXTEST.KEY", what="the help line")
    dump_never_holds(s, "retrying", str(link))
    mode = stat.S_IMODE(os.stat(s.video).st_mode)
    expect(mode == 0o600, "the screen dump's mode is %o, want 600" % mode)

    # The device turns up (a pseudo-terminal made behind the link): the
    # notice goes and row 25 is the program's again.
    peer = ctx.pty()
    os.symlink(peer.path, link)
    wait_pane(s, lambda lines: "retrying" not in "\n".join(lines) and "QLXTEST.KEY" in lines[24],
              "the notice gone and the help line back")
    wait_speed(peer, termios.B9600, "the device's line")
    s.keys("Enter")   # the test screen: a typed byte reaches the device
    s.wait_for(lambda scr: scr.text(24, 0, 26) == "(ALT-C) Clear (ALT-M) Menu", what="the test screen")
    s.type("k")
    expect(peer.read_exact(1) == b"k", "the device gets what is typed")

    # The peer hangs up: the notice says so.
    peer.hang_up()
    wait_pane(s, line_is(24, "COM1 %s: hang-up; retrying" % link), "the hang-up notice")
    dump_never_holds(s, "hang-up", "retrying")
    leave(s)
    # After the program: the first spell down ended when the device was
    # made, the second had not.
    wire = re.escape("COM1: wire %s " % link)
    warnings_once(s, [wire + re.escape("could not be opened: cannot open: No such file or directory; down from ")
                      + CLOCK + " to " + CLOCK,
                      wire + "went away: hang-up.*; down since " + CLOCK + " and still down at the end"])


class SilentServer:
    """A TCP server on a loopback port that takes one connection and keeps
    what it gets, answering nothing until told to (a serial server that
    speaks no Telnet, or does not take the com port option)."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(1)
        self.url = "rfc2217://127.0.0.1:%d" % self.sock.getsockname()[1]
        self.got = bytearray()
        self.peer = None
        self._cv = threading.Condition()
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        try:
            peer, _ = self.sock.accept()
        except OSError:
            return
        self.peer = peer
        while True:
            try:
                data = peer.recv(4096)
            except OSError:
                return
            if not data:
                return
            with self._cv:
                self.got += data
                self._cv.notify_all()

    def wait_got(self, needle, what, timeout=10.0):
        deadline = time.monotonic() + timeout
        with self._cv:
            while needle not in self.got:
                left = deadline - time.monotonic()
                expect(left > 0, "the server: %s not received; it got %s" % (what, bytes(self.got).hex(" ")))
                self._cv.wait(min(left, 0.1))

    def close(self):
        if self.peer:
            self.peer.close()
        self.sock.close()


def test_a_server_that_does_not_control_the_port_is_named_while_it_lasts(ctx):
    IAC, DO, CPO = 255, 253, 44
    offer = bytes([IAC, 251, CPO])               # WILL COM-PORT-OPTION
    server = SilentServer()
    try:
        s = ctx.start("qlxtest", com1=server.url)
        server.wait_got(offer, "the client's offer")
        notice = "COM1 %s: server does not control the port" % server.url
        # No answer within three seconds: named on the notice line.
        wait_pane(s, line_is(24, notice), "the notice of the uncontrolled port")
        dump_never_holds(s, "does not control")
        # It still carries the bytes.
        s.keys("Enter")
        s.wait_for(lambda scr: scr.text(24, 0, 26) == "(ALT-C) Clear (ALT-M) Menu", what="the test screen")
        s.type("q")
        server.wait_got(b"q", "the typed byte")
        # The server agrees after all: the settings go out, the notice goes.
        server.peer.sendall(bytes([IAC, DO, CPO]))
        server.wait_got(bytes([IAC, 250, CPO, 1, 0, 0, 0x25, 0x80]), "SET-BAUDRATE 9600")
        wait_pane(s, lambda lines: len(lines) > 24 and notice not in lines[24] and "(ALT-C) Clear" in lines[24],
                  "the notice gone and the help line back")
        s.keys("M-m")
        leave(s)
        warnings_once(s, ["COM1: wire %s: server does not control the port" % server.url])
    finally:
        server.close()


def test_a_port_left_for_the_other_one_is_no_notice(ctx):
    missing = short_dir(ctx) / "ttyGONE"
    s = ctx.start("qlxtest", com1=str(missing), com2=True)
    wait_pane(s, line_is(24, "COM1 %s: cannot open: No such file or directory; retrying" % missing),
              "COM1's notice")
    shell.open_settings(s)
    s.keys("Down", "Space", "PageDown")     # COM2, OK
    s.wait_for(lambda scr: scr.char(5, 20) == shell.SHADE, what="dialog accepted")
    wait_speed(s.com2, termios.B9600, "COM2 opened")
    wait_pane(s, lambda lines: "retrying" not in "\n".join(lines) and "QLXTEST.KEY" in lines[24],
              "COM1's notice gone once the program left COM1")
    leave(s)


def test_on_a_terminal_of_26_rows_the_notice_takes_the_26th(ctx):
    s = ctx.start("qlxtest", com1=str(short_dir(ctx) / "ttyNONE"), rows=26)
    wait_pane(s, lambda lines: len(lines) > 25 and lines[25].startswith("COM1 ") and "retrying" in lines[25],
              "the notice on the 26th row")
    expect(pane_line(s, 25, escapes=True).startswith(NOTICE_ATTR), "white on red: %r" % pane_line(s, 25, True))
    wait_pane(s, lambda lines: "QLXTEST.KEY" in lines[24], "row 25 still the help line")
    dump_never_holds(s, "retrying")
    leave(s)


def test_keydemo_shows_the_notice_too(ctx):
    keys = ctx.tmp / "transport.keys"
    keys.write_text(KEYS)
    os.chmod(keys, 0o600)
    path = short_dir(ctx) / "ttyKEYPAD"
    s = ctx.start("keydemo", env={"KEYDEMO_KEYS": str(keys)}, com1=str(path))
    s.wait_text(KEYDEMO_WELCOME, row=KEYDEMO_STATUS_ROW)
    wait_pane(s, line_is(24, "COM1 %s: cannot open: No such file or directory; retrying" % path),
              "keydemo's notice over row 25")
    dump_never_holds(s, "retrying")
    s.keys("F10")
    expect(s.wait_exit() == 0, "exit code %s" % s.exit_code)
    # keydemo uses its port before its first frame: the warning still waits
    # for the end and says the wire was down then.
    cannot = "COM1: wire %s could not be opened: cannot open: No such file or directory" % path
    warnings_once(s, [re.escape(cannot + "; down since ") + CLOCK + " and still down at the end"])
    expect("trying again" not in s.stderr(), "a warning written before the screen:\n" + s.stderr())


def test_a_stale_link_to_a_pseudo_terminal_is_never_followed(ctx):
    link = short_dir(ctx) / "ttyPEER"
    first = ctx.pty()
    number = first.path
    os.symlink(number, link)
    s = ctx.start("qlxtest", com1=str(link))
    s.wait_for(lambda scr: scr.text(24, HELP_FILE_COL, 11) == "QLXTEST.KEY", what="the start screen")
    wait_speed(first, termios.B9600, "the peer's line")
    # The peer program is killed; its link stays.  The kernel hands the
    # freed number to the next pair anyone opens: an unrelated program's.
    first.hang_up()
    wait_pane(s, line_is(24, "COM1 %s: hang-up; retrying" % link), "the hang-up notice")
    others = []
    unrelated = None
    for _ in range(8):
        master, slave = os.openpty()
        others.append((master, slave))
        if os.ttyname(slave) == number:
            unrelated = (master, slave)
            break
    if unrelated is None:
        unrelated = others[0]   # another process took the number meanwhile
    try:
        os.set_blocking(unrelated[0], False)
        s.keys("Enter")
        s.wait_for(lambda scr: scr.text(24, 0, 26) == "(ALT-C) Clear (ALT-M) Menu", what="the test screen")
        time.sleep(2.5)      # more than two tries of the wire
        s.type("z")
        time.sleep(0.5)
        lflag = termios.tcgetattr(unrelated[1])[3]
        expect(lflag & termios.ICANON and lflag & termios.ECHO,
               "%s was set raw through the stale link" % os.ttyname(unrelated[1]))
        try:
            stolen = os.read(unrelated[0], 100)
        except BlockingIOError:
            stolen = b""
        expect(b"z" not in stolen, "a typed byte reached the unrelated terminal: %r" % stolen)
        expect("hang-up; retrying" in pane_line(s, 24), "the notice stays: %r" % pane_line(s, 24))
    finally:
        for fds in others:
            for fd in fds:
                os.close(fd)
    leave(s)


def test_the_own_terminal_is_refused(ctx):
    own = "the program's own terminal, not a serial line"
    s = ctx.start("qlxtest", com1="/dev/tty")
    wait_pane(s, line_is(24, "COM1 /dev/tty: %s; refused" % own), "the refusal on the notice line")
    # The terminal is still the program's: keys arrive as keys.
    leave(s)
    s.expect_terminal_restored()
    warnings_once(s, [re.escape("COM1: wire /dev/tty refused: %s" % own)])

    # The pane's own device, reached through a link made while the program
    # runs (so it is only known by its number then).
    link = short_dir(ctx) / "me"
    s = ctx.start("qlxtest", com1=str(link))
    wait_pane(s, lambda lines: "cannot open" in lines[24], "the missing link's notice")
    os.symlink(s._tmux("display-message", "-p", "-t", "qlx", "#{pane_tty}").strip(), link)
    wait_pane(s, line_is(24, "COM1 %s: %s; refused" % (link, own)), "the pane's own device refused")
    leave(s)
    s.expect_terminal_restored()


class _ShortDirs(qlxe2e.Context):
    def close(self):
        super().close()
        for path in getattr(self, "_short", []):
            shutil.rmtree(path, ignore_errors=True)


if __name__ == "__main__":
    qlxe2e.Context = _ShortDirs
    qlxe2e.main()
