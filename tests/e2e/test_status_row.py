"""The line status row on the real programs in tmux at 80 x 26: the port, the
wire, the frame the host set, DTR / RTS and the far end's lines ("-" on a
pseudo-terminal, the server's through a real ser2net), the byte counts
going up; the red notice taking the row while the peer is gone and the
status back after; a terminal of 25 rows showing nothing new; never in the
screen dump."""

import os
import pathlib
import re
import tempfile
import time

import qlxe2e
from qlxe2e import expect, E2EError
from test_qlxtest_term import start, enter_test, cursor_on, leave
from test_rfc2217 import Ser2net

STATUS_ROW = 25
NOTICE_ATTR = "\x1b[97m\x1b[41m"   # bright white on red, as tmux writes it back
STATUS_FG = "\x1b[30m"             # black (on light grey)
ROW = re.compile(r"^(COM[12]) (\S+) (\d+ [5-8][NOEMS][12]) DTR=([01]) RTS=([01]) "
                 r"CTS=([01-]) DSR=([01-]) DCD=([01-]) RI=([01-]) rx (\d+) tx (\d+)\s*$")


def pane_lines(s, escapes=False):
    args = ["capture-pane", "-p", "-t", "qlx"] + (["-e"] if escapes else [])
    return s._tmux(*args, check=False).split("\n")


def status(s):
    """The 26th row's fields, or None when it is no status row."""
    lines = pane_lines(s)
    if len(lines) <= STATUS_ROW:
        return None
    m = ROW.match(lines[STATUS_ROW])
    if not m:
        return None
    port, wire, frame, dtr, rts, cts, dsr, dcd, ri, rx, tx = m.groups()
    return {"port": port, "wire": wire, "frame": frame, "dtr": dtr, "rts": rts,
            "inputs": (cts, dsr, dcd, ri), "rx": int(rx), "tx": int(tx)}


def names(wire, name):
    """Whether the row's wire field is `name`, or its end after "..." (a
    name too long for the row loses its start)."""
    return wire == name or (wire.startswith("...") and name.endswith(wire[3:]))


def wait_status(s, predicate, what, timeout=10.0):
    deadline = time.monotonic() + timeout
    while True:
        st = status(s)
        if st is not None and predicate(st):
            return st
        if time.monotonic() >= deadline:
            lines = pane_lines(s)
            raise E2EError("status row: %s not seen; row 26 is %r" %
                           (what, lines[STATUS_ROW] if len(lines) > STATUS_ROW else None))
        time.sleep(0.05)


def wait_row(s, predicate, what, timeout=10.0):
    deadline = time.monotonic() + timeout
    while True:
        lines = pane_lines(s)
        row = lines[STATUS_ROW] if len(lines) > STATUS_ROW else ""
        if predicate(row):
            return row
        if time.monotonic() >= deadline:
            raise E2EError("row 26: %s not seen; it is %r" % (what, row))
        time.sleep(0.05)


def dump_never_holds(s, text):
    scr = s.screen()
    expect(not scr.contains(text), "the screen dump holds %r" % text, scr)


def test_a_pty_peer_shows_no_modem_inputs_and_the_counts_going_up(ctx):
    s = start(ctx, rows=26)
    st = wait_status(s, lambda st: True, "the status row")
    expect(st["port"] == "COM1" and st["wire"] == s.com1.path, "port and wire: %s" % st)
    expect(st["frame"] == "9600 8N1", "the frame the host set: %s" % st)
    expect((st["dtr"], st["rts"]) == ("1", "1"), "DTR and RTS as the UART drives them: %s" % st)
    expect(st["inputs"] == ("-", "-", "-", "-"), "a pseudo-terminal has no modem inputs: %s" % st)
    expect((st["rx"], st["tx"]) == (0, 0), "nothing passed yet: %s" % st)
    expect(pane_lines(s, escapes=True)[STATUS_ROW].startswith(STATUS_FG),
           "black on grey: %r" % pane_lines(s, escapes=True)[STATUS_ROW])
    enter_test(s)
    s.type("ab")
    expect(s.com1.read_exact(2) == b"ab", "the typed bytes went out")
    wait_status(s, lambda st: st["tx"] == 2 and st["rx"] == 0, "2 bytes sent")
    s.com1.write(b"xyz")
    s.wait_for(lambda scr: cursor_on(scr, 5), what="three received bytes shown")
    wait_status(s, lambda st: st["tx"] == 2 and st["rx"] == 3, "3 bytes received")
    # Bytes that arrive at the menu count as they come, though not shown yet.
    s.keys("M-m")
    s.wait_for(lambda scr: scr.attr(1, 0) == 0xF1, what="the menu bar")
    s.com1.write(b"12345")
    wait_status(s, lambda st: st["rx"] == 8, "5 more bytes received at the menu")
    lines = pane_lines(s)
    expect("QLXTEST.KEY" in lines[24], "row 25 is still the help line: %r" % lines[24])
    dump_never_holds(s, "DTR=")
    leave(s)


def test_a_terminal_of_25_rows_shows_nothing_new(ctx):
    s = start(ctx)
    s.wait_for(lambda scr: scr.text(24, 54, 11) == "QLXTEST.KEY", what="the help line")
    lines = pane_lines(s)
    expect(not any("DTR=" in line for line in lines), "no status anywhere on 25 rows: %s" % lines)
    scr = s.screen()
    expect(lines[24].rstrip() == scr.text(24).rstrip(), "row 25 is the PC's: %r" % lines[24])
    leave(s)


def test_a_real_ser2net_shows_the_server_s_lines(ctx):
    far = ctx.pty()
    with Ser2net(ctx, far.path) as server:
        s = start(ctx, com1=server.url, rows=26)
        st = wait_status(s, lambda st: "-" not in st["inputs"], "the server's modem lines")
        expect(names(st["wire"], server.url) and st["frame"] == "9600 8N1", "wire and frame: %s" % st)
        enter_test(s)
        far.write(b"hello")
        wait_status(s, lambda st: st["rx"] == 5, "5 bytes through the server")
        leave(s)


def test_the_notice_takes_the_row_while_the_peer_is_gone_and_the_status_comes_back(ctx):
    link = pathlib.Path(tempfile.mkdtemp(prefix="qs", dir="/tmp")) / "ttyPEER"
    try:
        first = ctx.pty()
        os.symlink(first.path, link)
        s = start(ctx, com1=str(link), rows=26)
        wait_status(s, lambda st: names(st["wire"], str(link)), "the status of the linked peer")
        first.hang_up()
        row = wait_row(s, lambda r: r.startswith("COM1 %s: " % link) and "retrying" in r, "the notice")
        expect(pane_lines(s, escapes=True)[STATUS_ROW].startswith(NOTICE_ATTR), "white on red: %r" % row)
        second = ctx.pty()
        os.unlink(link)
        os.symlink(second.path, link)
        st = wait_status(s, lambda st: names(st["wire"], str(link)) and st["rx"] == 0, "the status back with the new peer")
        expect(st["frame"] == "9600 8N1" and st["inputs"] == ("-", "-", "-", "-"), "after the peer came back: %s" % st)
        enter_test(s)
        second.write(b"ok")
        wait_status(s, lambda st: st["rx"] == 2, "bytes from the new peer counted")
        leave(s)
    finally:
        if link.is_symlink():
            link.unlink()
        link.parent.rmdir()


if __name__ == "__main__":
    qlxe2e.main()
