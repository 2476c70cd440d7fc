"""The wire log (QLX_WIRELOG) of qlxtest with a pseudo-terminal as COM1: the
frame the settings dialog asks for (7E1, which a pseudo-terminal cannot
carry) and the modem lines as the port opens, is reopened and closes; the
file's mode; the time stamp and port of every line; typed and received bytes
as tx / rx lines in order with their hex and ASCII columns; bytes typed
while the peer is gone as drop lines, and the warning after the program of
the wire that came back (down from when to when); the port quieted
in the log on the way out after a fatal signal; a 10-second
exchange both ways at 9600 baud put together again from the log, byte for
byte; a log that cannot be opened; and --help naming the variables."""

import datetime
import fcntl
import os
import random
import re
import signal
import stat
import struct
import subprocess
import termios
import threading
import time

import qlxe2e
from qlxe2e import expect, key_file

# A fixed zone east of UTC (no time zone data needed): a stamp written in UTC,
# or with the offset the wrong way round, is off by hours.
TZ = "QLX-05:30"
TZ_OFFSET = datetime.timedelta(hours=5, minutes=30)

STAMP = r"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6})"
LINE_RE = re.compile(STAMP + r" (COM[12]) (.*)$")
BYTES_RE = re.compile(r"(tx|rx|drop) ((?:[0-9A-F]{2} )*[0-9A-F]{2})  (.*)$")
EVENT_RES = [re.compile(p) for p in (
    r"open \S.*", r"lost \S.*", r"line \d+ [5-8][NOEMS][12]", r"modem DTR=[01] RTS=[01]", r"dropped \d+")]

INI = "QLXTest.ini"
SHADE = 0xB2
TYPED, HOTKEY, RECEIVED = 0x0A, 0x0B, 0x0E


def printable(data):
    return "".join(chr(b) if 0x20 <= b <= 0x7E else "." for b in data)


class Entry:
    """One line of the wire log: stamp (seconds since the epoch), port, what
    (the event text after the port), and for tx / rx the direction and bytes."""

    def __init__(self, seconds, port, what, direction=None, data=None):
        self.seconds, self.port, self.what = seconds, port, what
        self.direction, self.data = direction, data

    def __repr__(self):
        return "%s %s" % (self.port, self.what)


def read_log(path, since, until):
    """Every line of the log checked against the format: a local time stamp
    to the microsecond within [since, until] (epoch seconds, with a second of
    slack for the rounding) and not older than the port's line before, the
    port, then an event; bytes lines with at most
    16 bytes as upper-case hex and the same bytes as printable ASCII."""
    raw = path.read_bytes()
    expect(raw.endswith(b"\n") or not raw, "the log ends inside a line: %r" % raw[-80:])
    entries = []
    last = {}                        # per port: the lines are in time order
    for n, line in enumerate(raw.decode("ascii").split("\n")[:-1], 1):
        m = LINE_RE.match(line)
        expect(m is not None, "log line %d has no time stamp and port: %r" % (n, line))
        stamp, port, what = m.groups()
        local = datetime.datetime.strptime(stamp, "%Y-%m-%d %H:%M:%S.%f")
        seconds = (local - TZ_OFFSET - datetime.datetime(1970, 1, 1)).total_seconds()
        expect(since - 1 <= seconds <= until + 1,
               "log line %d: stamp %s is not the local time of the run (%s to %s in %s)"
               % (n, stamp, _local(since), _local(until), TZ))
        if not what.startswith("dropped"):   # stamped with the first event it counts
            expect(seconds >= last.get(port, 0), "log line %d is older than the line before: %r" % (n, line))
            last[port] = seconds
        b = BYTES_RE.match(what)
        if b:
            direction, hex_text, ascii_text = b.groups()
            data = bytes.fromhex(hex_text)
            expect(1 <= len(data) <= 16, "log line %d: %d bytes on one line" % (n, len(data)))
            expect(ascii_text == printable(data),
                   "log line %d: ASCII column %r, want %r" % (n, ascii_text, printable(data)))
            entries.append(Entry(seconds, port, what, direction, data))
        else:
            expect(any(r.fullmatch(what) for r in EVENT_RES), "log line %d: unknown event %r" % (n, line))
            entries.append(Entry(seconds, port, what))
    return entries


def _local(seconds):
    t = datetime.datetime(1970, 1, 1) + datetime.timedelta(seconds=seconds) + TZ_OFFSET
    return t.strftime("%H:%M:%S")


def events(entries, port="COM1"):
    return [e.what for e in entries if e.port == port]


def joined(entries, direction, port="COM1"):
    return b"".join(e.data for e in entries if e.port == port and e.direction == direction)


def logged_bytes(s, direction):
    """How many bytes the log shows so far in one direction (the last line
    may still be on its way)."""
    n = 0
    for line in s.wirelog():
        m = LINE_RE.match(line)
        b = BYTES_RE.match(m.group(3)) if m else None
        if b and b.group(1) == direction:
            n += len(b.group(2).split())
    return n


def wait_log(s, predicate, what, timeout=5.0):
    """Wait until the log's event texts of COM1 (stamps cut) satisfy predicate."""
    deadline = time.monotonic() + timeout
    while True:
        parts = [line.split(" ", 3) for line in s.wirelog()]
        ev = [p[3] for p in parts if len(p) == 4 and p[2] == "COM1"]
        if predicate(ev):
            return ev
        if time.monotonic() >= deadline:
            raise qlxe2e.E2EError("wire log: %s not seen; COM1 events %s" % (what, ev))
        time.sleep(0.05)


# ---- the program --------------------------------------------------------------------


def start(ctx, env=None, **kwargs):
    environment = {"TZ": TZ}
    environment.update(env or {})
    s = ctx.start("qlxtest", env=environment, **kwargs)
    s.wait_for(lambda scr: scr.attr(0, 0) == 0x3E and all(a == 0x1F for a in scr.attrs(1, 1, 6)),
               what="the menu bar read at ' Test '")
    return s


def cursor_on(scr, index):
    pair, i = divmod(index, 26)
    row, col = 3 + 2 * pair, 1 + 3 * i
    return all(a & 0xF0 == 0x70 for a in scr.attrs(row, col, 3) + scr.attrs(row + 1, col, 3))


def enter_test(s):
    s.keys("Enter")
    return s.wait_for(lambda scr: scr.text(24, 0, 26) == "(ALT-C) Clear (ALT-M) Menu" and scr.char(2, 0) == 0xC9,
                      what="the test screen")


def leave(s):
    s.keys("M-x")
    s.wait_for(lambda scr: scr.text(9, 11, 19) == " Sure Exit (Y/N) ? ", what="the exit box")
    s.type("y")
    expect(s.wait_exit(20) == 0, "exit code %s%s" % (s.exit_code, s._stderr_note()))
    expect("Sanitizer" not in s.stderr(), "sanitizer report:\n" + s.stderr())


def chosen(scr, row, col, label):
    return scr.text(row, col, 4 + len(label)) == "(*) " + label


TCGETS2 = 0x802C542A
BOTHER = 0o010000
CBAUD = 0o010017


def line_of(pty):
    """(rate, c_cflag) of the pseudo-terminal as the program set it (termios2,
    so a BOTHER rate reads too)."""
    raw = fcntl.ioctl(pty.slave, TCGETS2, bytes(44))
    _, _, cflag, _, _, _, _, ospeed = struct.unpack("<IIIIB19sII", raw)
    if cflag & CBAUD == BOTHER:
        return ospeed, cflag
    speeds = {getattr(termios, "B%d" % r): r for r in (1200, 2400, 4800, 9600, 19200)}
    return speeds.get(cflag & CBAUD, -1), cflag


# ---- the tests ----------------------------------------------------------------------


def test_frame_and_modem_lines_as_the_port_opens_changes_and_closes(ctx):
    since = time.time()
    old_umask = os.umask(0)          # the log's own mode must keep others out
    try:
        s = start(ctx, wirelog=True)
    finally:
        os.umask(old_umask)
    opened = wait_log(s, lambda ev: len(ev) >= 3, "the port opened at start-up")
    expect(sorted(opened[:3]) == sorted(["open " + s.com1.path, "line 9600 8N1", "modem DTR=1 RTS=1"]),
           "the port opens with its wire, 9600 8N1 and DTR, RTS raised: %s" % opened)
    mode = stat.S_IMODE(os.stat(s.wirelog_path).st_mode)
    expect(mode == 0o600, "the log file has mode %o, want 600" % mode)

    # The settings dialog: COM1 stays, 7 bits, 4800 baud, even parity.
    s.keys("o")
    s.wait_for(lambda scr: scr.char(2, 15) == 0xDA, what="the Option menu")
    s.type("s")
    s.wait_for(lambda scr: scr.char(5, 20) == 0xC9 and b"Set ComPort Parameter" in scr.raw(5),
               what="the settings dialog")
    s.keys("Tab", "Down", "Space", "Tab", "Down", "Space", "Tab", "Down", "Down", "Space")
    s.wait_for(lambda scr: chosen(scr, 7, 24, "COM1") and chosen(scr, 8, 41, "7bits")
               and chosen(scr, 12, 24, "4800") and chosen(scr, 13, 41, "EVEN"), what="COM1 4800 7E1 chosen")
    s.keys("PageDown")
    s.wait_for(lambda scr: scr.char(5, 20) == SHADE, what="the dialog accepted")
    reopened = wait_log(s, lambda ev: len(ev) >= 6, "the port reopened")
    expect(reopened[3:] == ["modem DTR=0 RTS=0", "line 4800 7E1", "modem DTR=1 RTS=1"],
           "the reopen drops DTR, RTS, programs 4800 7E1 and raises them again: %s" % reopened)
    rate, cflag = line_of(s.com1)
    expect(rate == 4800, "the pseudo-terminal runs at %d, want 4800" % rate)
    expect(cflag & termios.CSIZE == termios.CS8 and not cflag & termios.PARENB,
           "a pseudo-terminal carries only 8 bits without parity (cflag %o): the log alone shows 7E1" % cflag)
    expect((s.cwd / INI).read_bytes() == b"[ComSets]\r\nComPort=0\r\nBaudRate=1\r\nDataBits=1\r\nParityBits=2\r\n",
           "settings file %r" % (s.cwd / INI).read_bytes())

    # A byte typed after the reopen is logged under the new frame.
    s.keys("Left", "Left")           # the bar is back at Option
    enter_test(s)
    s.type("7")
    expect(s.com1.read_exact(1) == b"7", "7 sent")
    leave(s)
    s.expect_terminal_restored()
    entries = read_log(s.wirelog_path, since, time.time())
    ev = events(entries)
    expect(ev[6:] == ["tx 37  7", "modem DTR=0 RTS=0"],
           "after the reopen: the typed byte, then DTR and RTS dropped at exit: %s" % ev)
    expect(not events(entries, "COM2"), "COM2 is never used: %s" % events(entries, "COM2"))
    expect(mode == stat.S_IMODE(os.stat(s.wirelog_path).st_mode), "the mode stays")


def runs(entries, port="COM1"):
    """The tx / rx lines of `port` as runs of one direction: [(direction,
    bytes)].  Where a run breaks into lines depends on how the threads that
    pass the bytes on were scheduled (a burst ends after a pause of two
    character times), so a test compares runs; read_log checks every line."""
    out = []
    for e in entries:
        if e.port != port or not e.direction:
            continue
        if out and out[-1][0] == e.direction:
            out[-1] = (e.direction, out[-1][1] + e.data)
        else:
            out.append((e.direction, e.data))
    return out


def test_typed_and_received_bytes_in_order_with_hex_and_ascii(ctx):
    # At 1200 baud the direction changes are far apart: each is a line break.
    work = ctx.tmp / "work"
    work.mkdir()
    (work / INI).write_bytes(b"[ComSets]\r\nBaudRate=3\r\n")
    since = time.time()
    s = start(ctx, wirelog=True, cwd=work)
    enter_test(s)
    s.type("A")
    expect(s.com1.read_exact(1) == b"A", "A sent")
    s.wait_for(lambda scr: cursor_on(scr, 1), what="A shown")
    peer = bytes([0x00, 0x1F, 0x20, 0x41, 0x7E, 0x7F, 0x80, 0xFF]) + b"0123456789ab"   # 20 bytes
    s.com1.write(peer)
    s.wait_for(lambda scr: cursor_on(scr, 21), what="the 20 received bytes shown")
    s.type("z")
    expect(s.com1.read_exact(1) == b"z", "z sent")
    s.com1.write(b"\r")
    s.wait_for(lambda scr: cursor_on(scr, 23), what="CR shown")
    leave(s)
    entries = read_log(s.wirelog_path, since, time.time())
    ev = events(entries)
    expect(sorted(ev[:3]) == sorted(["line 1200 8N1", "modem DTR=1 RTS=1", "open " + s.com1.path]),
           "the port opens at 1200 8N1: %s" % ev)
    expect(ev[-1] == "modem DTR=0 RTS=0" and all(BYTES_RE.match(e) for e in ev[3:-1]),
           "only bytes lines between the opening and the close: %s" % ev)
    want = [("tx", b"A"), ("rx", peer), ("tx", b"z"), ("rx", b"\r")]
    expect(runs(entries) == want, "bytes lines:\n  %s\nwant the runs %s" % ("\n  ".join(ev[3:]), want))
    # Each line holds at most 16 bytes (read_log): 20 received bytes take two.
    rx_lines = [e for e in entries if e.direction == "rx" and e.data != b"\r"]
    expect(len(rx_lines) >= 2, "20 bytes on %d line(s)" % len(rx_lines))


def test_bytes_typed_while_the_peer_is_gone_are_logged_as_dropped(ctx):
    # COM1 is a link to a pseudo-terminal: the peer hangs up, the link is
    # made anew to another pair, and the wire comes back.
    link = ctx.tmp / "ttyBACK"
    first = ctx.pty()
    os.symlink(first.path, link)
    since = time.time()
    s = start(ctx, wirelog=True, com1=str(link))
    enter_test(s)
    s.type("A")
    expect(first.read_exact(1) == b"A", "A sent")

    os.symlink(str(ctx.tmp / "absent"), str(link) + ".new")
    os.replace(str(link) + ".new", link)     # unplugged: the link first, then the peer
    first.hang_up()
    wait_log(s, lambda ev: "lost hang-up" in ev, "the loss")
    s.type("LOST")
    s.wait_for(lambda scr: cursor_on(scr, 5), what="LOST shown")

    second = ctx.pty()
    os.symlink(second.path, str(link) + ".new")
    os.replace(str(link) + ".new", link)
    wait_log(s, lambda ev: ev.count("open " + str(link)) == 2, "the wire open again")
    s.type("B")
    expect(second.read_exact(1) == b"B", "B sent on the wire that came back")
    s.wait_for(lambda scr: cursor_on(scr, 6), what="B shown")
    leave(s)

    entries = read_log(s.wirelog_path, since, time.time())
    want = [("tx", b"A"), ("drop", b"LOST"), ("tx", b"B")]
    expect(runs(entries) == want, "bytes lines:\n  %s\nwant the runs %s" % ("\n  ".join(events(entries)), want))
    ev = events(entries)
    lost = ev.index("lost hang-up")
    drop = next(i for i, e in enumerate(ev) if e.startswith("drop "))
    back = len(ev) - 1 - ev[::-1].index("open " + str(link))
    expect(lost < drop < back, "the dropped bytes between the loss and the return: %s" % ev)

    # The warning after the program: down from when to when, nothing about
    # trying again.
    clock = r"(\d\d:\d\d:\d\d)"
    lines = [line for line in s.stderr().splitlines() if line.startswith("COM1: wire %s " % link)]
    spell = [re.fullmatch(re.escape("COM1: wire %s went away: hang-up" % link) + r".*; down from %s to %s"
                          % (clock, clock), line) for line in lines]
    expect(len(lines) == 1 and spell[0], "one warning of the spell down, from when to when:\n" + s.stderr())
    down, up = (datetime.datetime.strptime(t, "%H:%M:%S").time() for t in spell[0].groups())
    local = [(datetime.datetime(1970, 1, 1) + datetime.timedelta(seconds=t) + TZ_OFFSET).time()
             for t in (int(entries[0].seconds), int(entries[-1].seconds) + 1)]
    expect(local[0] <= down <= up <= local[1] or local[0] > local[1],
           "the spell %s to %s in local time (%s) within the run %s to %s" % (down, up, TZ, local[0], local[1]))
    expect("trying again" not in s.stderr(), "the warning of a wire that came back says it is tried:\n" + s.stderr())


def test_a_fatal_signal_still_quiets_the_port_in_the_log(ctx):
    since = time.time()
    s = start(ctx, wirelog=True)
    enter_test(s)
    s.type("ok")
    expect(s.com1.read_exact(2) == b"ok", "ok sent")
    s.com1.write(b"\x06")
    s.wait_for(lambda scr: cursor_on(scr, 3), what="the received byte")
    s.signal(signal.SIGTERM)
    expect(s.wait_exit(20) == 128 + signal.SIGTERM, "exit code %s" % s.exit_code)
    s.expect_terminal_restored()
    entries = read_log(s.wirelog_path, since, time.time())
    ev = events(entries)
    expect(joined(entries, "tx") == b"ok" and joined(entries, "rx") == b"\x06" and ev[-1] == "modem DTR=0 RTS=0",
           "the bytes and the quieted port are in the log after SIGTERM: %s" % ev)


class LineRateWriter(threading.Thread):
    """Writes `data` to the pty at about `rate` bytes a second."""

    def __init__(self, pty, data, rate):
        super().__init__(daemon=True)
        self.pty, self.data, self.rate = pty, data, rate
        self.error = None
        self.written = 0

    def run(self):
        try:
            chunk = max(1, self.rate // 20)
            begun = time.monotonic()
            while self.written < len(self.data):
                due = begun + self.written / self.rate
                pause = due - time.monotonic()
                if pause > 0:
                    time.sleep(pause)
                piece = self.data[self.written:self.written + chunk]
                self.pty.write(piece)
                self.written += len(piece)
        except Exception as e:  # reported by the test
            self.error = e


def test_ten_seconds_both_ways_at_9600_nothing_missing(ctx):
    rng = random.Random(0x51C0)
    hot = bytes(rng.getrandbits(8) for _ in range(1024))
    stream = bytes(rng.getrandbits(8) for _ in range(9600))    # 10 s at 960 bytes a second
    work = ctx.tmp / "work"
    work.mkdir()
    (work / "QLXTEST.KEY").write_bytes(key_file({0: (0x3F00, hot)}))   # F5
    since = time.time()
    s = start(ctx, wirelog=True, cwd=work)
    enter_test(s)
    writer = LineRateWriter(s.com1, stream, 960)
    writer.start()
    presses = 9
    for n in range(1, presses + 1):
        s.keys("F5")
        s.com1.read_until(lambda b: len(s.com1.received) >= n * 1024, timeout=20)
    writer.join(30)
    expect(not writer.is_alive() and writer.error is None,
           "the peer could not write its stream: %s" % (writer.error or "still writing"))
    sent = bytes(s.com1.received)
    expect(sent == hot * presses, "the pty got %d bytes, want the hot key %d times; first difference at %s"
           % (len(sent), presses, _first_difference(sent, hot * presses)))
    # The wire has read all the peer wrote once the log shows it (the writer
    # appends in batches while the program runs).
    deadline = time.monotonic() + 10
    while logged_bytes(s, "rx") < len(stream) and time.monotonic() < deadline:
        time.sleep(0.1)
    leave(s)
    entries = read_log(s.wirelog_path, since, time.time())
    problems = [e.what for e in entries if e.what.startswith(("dropped", "lost"))]
    expect(not problems, "the log lost events: %s" % problems)
    tx, rx = joined(entries, "tx"), joined(entries, "rx")
    expect(tx == sent, "tx in the log: %d bytes, the pty got %d; first difference at %s"
           % (len(tx), len(sent), _first_difference(tx, sent)))
    expect(rx == stream, "rx in the log: %d bytes, the peer sent %d; first difference at %s"
           % (len(rx), len(stream), _first_difference(rx, stream)))
    tx_lines = [e for e in entries if e.direction == "tx"]
    rx_lines = [e for e in entries if e.direction == "rx"]
    expect(tx_lines and rx_lines and tx_lines[0].seconds < rx_lines[-1].seconds
           and rx_lines[0].seconds < tx_lines[-1].seconds, "the two directions overlap in time")


def _first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return "byte %d (%02X, want %02X)" % (i, x, y)
    return "byte %d (one is a prefix of the other)" % min(len(a), len(b))


def test_a_log_that_cannot_be_opened_is_a_warning_after_the_screen(ctx):
    logdir = ctx.tmp / "logdir"
    logdir.mkdir()
    # standard error is the terminal, as for a user: the warning must show
    # once the program has given the screen back.
    s = start(ctx, env={"QLX_WIRELOG": str(logdir)}, stderr_file=False)
    enter_test(s)
    s.type("q")
    expect(s.com1.read_exact(1) == b"q", "the port works without a log")
    s.com1.write(b"R")
    s.wait_for(lambda scr: cursor_on(scr, 2) and scr.text(4, 4, 3) == " R " and scr.attr(4, 5) == RECEIVED,
               what="R received")
    s.keys("M-x")
    s.wait_for(lambda scr: scr.text(9, 11, 19) == " Sure Exit (Y/N) ? ", what="the exit box")
    s.type("y")
    expect(s.wait_exit(20) == 0, "exit code %s" % s.exit_code)
    s.expect_terminal_restored()
    pane = s._tmux("capture-pane", "-p", "-J", "-t", "qlx", check=False)
    expect("Sanitizer" not in pane, "sanitizer report:\n" + pane)
    lines = [line.rstrip() for line in pane.splitlines() if line.strip()]
    at_exit = lines.index("qlxe2e: exit 0") if "qlxe2e: exit 0" in lines else -1
    expect(at_exit > 0, "no exit line in the pane:\n" + pane)
    warning = lines[at_exit - 1]
    expect("QLX_WIRELOG" in warning and str(logdir) in warning and os.strerror(21) in warning,
           "the last line before the exit should warn about the log, naming it and why; pane:\n" + pane)
    expect(list(logdir.iterdir()) == [], "nothing written into the directory")


def test_help_lists_the_environment_one_line_each(ctx):
    for program in ("qlxtest", "qlxtest-cn"):
        proc = subprocess.run([str(ctx.bin / program), "--help"], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=10, stdin=subprocess.DEVNULL)
        out = proc.stdout.decode("utf-8", errors="replace")
        expect(proc.returncode == 0, "%s --help exit code %d" % (program, proc.returncode))
        for name in ("QLX_COM1", "QLX_COM2", "QLX_VIDEO", "QLX_WIRELOG"):
            holding = [line for line in out.splitlines() if re.search(r"\b%s\b" % name, line)]
            expect(len(holding) == 1 and holding[0].split()[0] == name,
                   "%s --help: %s should open one line of its own; lines %s\n%s" % (program, name, holding, out))


if __name__ == "__main__":
    qlxe2e.main()
