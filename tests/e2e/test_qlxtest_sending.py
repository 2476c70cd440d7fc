"""What qlxtest sends and shows, in tmux with a pseudo-terminal peer: two
hot keys of 1024 bytes pressed together against a device that echoes every
byte (every echo shows, in order); Ctrl-C typed on the test screen reaching
the device as 0x03 and shown as "Etx", and stored by the data editor; an
outside SIGINT still ending the program; keydemo keeping Ctrl-C as its
break; the key capture refusing Alt-X."""

import os
import re
import select
import signal
import subprocess
import threading
import time

import qlxe2e
from qlxe2e import expect, key_file

AREA_ROW, AREA_COL = 3, 1          # the test screen's first cell
HOTKEY, RECEIVED, CONTROL = 0x0B, 0x0E, 0x0D
INFO_ROW = 3


def start(ctx, program="qlxtest", **kwargs):
    s = ctx.start(program, **kwargs)
    s.wait_for(lambda scr: scr.attr(0, 0) == 0x3E and all(a == 0x1F for a in scr.attrs(1, 1, 6)),
               what="the menu bar read at ' Test '")
    return s


def enter_test(s):
    s.keys("Enter")
    return s.wait_for(lambda scr: scr.char(2, 0) == 0xC9 and scr.text(24, 0, 7) == "(ALT-C)",
                      what="the test screen")


def cells(scr):
    """(value, lower colour) of every drawn cell of the test area, in order."""
    out = []
    for pair in range(10):
        for i in range(26):
            row, col = AREA_ROW + 2 * pair, AREA_COL + 3 * i
            upper = scr.text(row, col, 3)
            if upper == "   ":
                return out
            colours = set(a & 0x0F for a in scr.attrs(row + 1, col, 3))
            out.append((int(upper[:2], 16), colours.pop() if len(colours) == 1 else None))
    return out


class Echo:
    """A device that sends back every byte it receives."""

    def __init__(self, pty):
        self.fd = pty.master
        self.count = 0
        self._stop = False
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        while not self._stop:
            r, _, _ = select.select([self.fd], [], [], 0.05)
            if not r:
                continue
            try:
                data = os.read(self.fd, 4096)
            except (BlockingIOError, OSError):
                continue
            self.count += len(data)
            view = memoryview(data)
            while view:
                try:
                    view = view[os.write(self.fd, view):]
                except BlockingIOError:
                    select.select([], [self.fd], [], 0.05)

    def stop(self):
        self._stop = True
        self._thread.join(2)


def test_every_echo_of_two_hot_keys_pressed_together_shows(ctx):
    work = ctx.tmp / "work"
    work.mkdir()
    first = bytes(0x41 + i % 26 for i in range(1024))
    second = bytes(i % 251 for i in range(1024))
    (work / "QLXTEST.KEY").write_bytes(key_file({0: (0x3B00, first), 1: (0x3C00, second)}))
    s = start(ctx, cwd=work)
    enter_test(s)
    echo = Echo(s.com1)
    try:
        s.keys("F1", "F2")
        deadline = time.monotonic() + 30
        while echo.count < 2048 and time.monotonic() < deadline:
            time.sleep(0.05)
        expect(echo.count == 2048, "the device got %d of 2048 bytes" % echo.count)
        scr = s.wait_for(lambda scr: cells(scr) and cells(scr)[-1] == (second[-1], RECEIVED), timeout=10,
                         what="the last echo shown last")
        scr = s.wait_stable(quiet=0.5)
    finally:
        echo.stop()
    shown = cells(scr)
    echoed = [v for v, colour in shown if colour == RECEIVED]
    sent = [v for v, colour in shown if colour == HOTKEY]
    expect(len(echoed) + len(sent) == len(shown), "every cell is a sent or an echoed byte", scr)
    expect(len(echoed) > 100 and echoed == list(second[-len(echoed):]),
           "the echoes on screen are the end of F2's, in order: %s" % bytes(echoed[-20:]).hex(" "), scr)
    expect(sent == list(second[-len(sent):]), "the sent bytes on screen are the end of F2's", scr)


def test_ctrl_c_is_sent_as_etx_and_sigint_still_ends_the_program(ctx):
    s = start(ctx)
    enter_test(s)
    s.keys("C-c")
    got = s.com1.read_exact(1)
    expect(got == b"\x03", "Ctrl-C sent %s" % got.hex(" "))
    scr = s.wait_for(lambda scr: scr.text(AREA_ROW, AREA_COL, 3) == "03 "
                     and scr.text(AREA_ROW + 1, AREA_COL, 3) == "Etx", what="03 over Etx")
    expect(set(scr.attrs(AREA_ROW + 1, AREA_COL, 3)) == {CONTROL}, "a typed control key's colour", scr)
    expect(s.exit_code is None, "Ctrl-C did not end the program")

    # The data editor stores it.
    s.keys("M-m")
    s.wait_for(lambda scr: scr.char(2, 8) == 0xB2, what="the menu")
    s.keys("o")
    s.wait_for(lambda scr: scr.char(2, 15) == 0xDA, what="the Option menu")
    s.type("0")
    s.wait_for(lambda scr: scr.char(2, 8) == 0xC9, what="the Define HotKey dialog")
    s.keys("Tab", "Enter")
    s.wait_for(lambda scr: scr.text(24, 0, 12) == "<Arrow> Move", what="the data editor")
    s.keys("C-c")
    scr = s.wait_for(lambda scr: "Data:[1   Chars] 1" in scr.text(INFO_ROW, 11, 41), what="one byte stored")
    expect(scr.text(6, 9, 3) == "03 " and scr.text(7, 9, 3) == "Etx", "the byte 03 shown as Etx", scr)

    # A SIGINT from outside still ends it: 128 + 2, the terminal given back.
    s.signal(signal.SIGINT)
    expect(s.wait_exit() == 128 + signal.SIGINT, "exit code %r" % s.exit_code)
    s.expect_terminal_restored()


def intr_setting(s):
    """The terminal's interrupt character while the program runs (stty)."""
    tty = s._tmux("display-message", "-p", "-t", "qlx", "#{pane_tty}").strip()
    modes = subprocess.run(["stty", "-a", "-F", tty], capture_output=True, text=True).stdout
    return re.search(r"intr = ([^;]*);", modes).group(1)


def test_keydemo_keeps_ctrl_c_as_its_break(ctx):
    # Ctrl-C at the terminal is the break in keydemo (the terminal's
    # interrupt character stays), a key in qlxtest.  (Typing it here would
    # also end the harness's wrapper shell, which shares the foreground.)
    keys = ctx.tmp / "transport.keys"
    keys.write_text("".join("Key%05d\n" % k for k in range(10)))
    os.chmod(keys, 0o600)
    s = ctx.start("keydemo", env={"KEYDEMO_KEYS": str(keys)}, com1=False)
    s.wait_for(lambda scr: "F10(Quit)" in scr.text(3), what="keydemo's screen")
    expect(intr_setting(s) == "^C", "keydemo's interrupt character: %r" % intr_setting(s))
    q = start(ctx)
    expect(intr_setting(q) == "<undef>", "qlxtest's interrupt character: %r" % intr_setting(q))


def test_key_capture_refuses_alt_x(ctx):
    s = start(ctx)
    s.keys("o")
    s.wait_for(lambda scr: scr.char(2, 15) == 0xDA, what="the Option menu")
    s.type("0")
    s.wait_for(lambda scr: scr.char(2, 8) == 0xC9, what="the Define HotKey dialog")
    s.keys("Enter")                                   # the HotKey button: the key capture
    s.wait_for(lambda scr: scr.attrs(INFO_ROW, 21, 8) == [0x4E] * 8, what="the key capture")
    s.keys("M-x")
    time.sleep(0.5)
    scr = s.wait_stable(quiet=0.3)
    expect(scr.attrs(INFO_ROW, 21, 8) == [0x4E] * 8 and scr.text(INFO_ROW, 21, 8) == "Nul     ",
           "Alt-X is refused and the capture stays open", scr)
    expect(not scr.contains("Sure Exit"), "Alt-X did not reach the exit box", scr)
    s.keys("F5")
    s.wait_for(lambda scr: scr.text(INFO_ROW, 21, 8) == "F5      " and scr.attrs(INFO_ROW, 21, 8) == [0x3C] * 8,
               what="F5 bound after the refusal")


if __name__ == "__main__":
    qlxe2e.main()
