#!/usr/bin/env python3
"""qlxtest on its test screen, measured as a whole program.

1. Idle: qlxtest waits on its test screen (COM1 a pseudo-terminal, nothing
   arriving) for --idle seconds; its processor time is printed as a share of
   one core (target under 1 %).
2. Flood: a peer sends --seconds of bytes at the pace of a 9600-baud line
   (960 bytes a second, 8N1) into COM1.  While it runs, the screen dump is
   read continually: every dump's received cells (hex line) must be one
   unbroken piece of the sent stream, the pieces must join up, and at the end
   the last byte sent must be on the screen.  Printed: how many bytes were
   seen in order, how many could not be checked (dumps too far apart), any
   break in the order (a lost, doubled or changed byte), and qlxtest's
   processor time (target under 10 %).
   A second copy of qlxtest, without the screen dump (as a user runs it),
   takes the same flood at the same time; both copies' processor time is
   printed.
3. The same flood goes, at the same time, to tio and picocom (each on its
   own pseudo-terminal, in its own tmux pane); their processor time is
   printed beside ours.  Missing ones are installed with apt-get.

Nothing is asserted: the figures are printed.  Exit code 0 unless the run
itself could not be made (program missing, tmux missing) or the order check
found a break (then 1).

usage: flood_bench.py --bin BUILD/bin [--seconds 60] [--idle 10] [--no-peers]
"""
import argparse
import os
import pathlib
import random
import shutil
import subprocess
import sys
import threading
import time
import tty

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent.parent / "tests" / "e2e"))
import qlxe2e  # noqa: E402

RATE = 960                  # bytes a second on a 9600-baud 8N1 line
CHUNK_SECONDS = 0.05
AREA_ROW, AREA_COL, PAIRS, CELLS = 3, 1, 10, 26
CLK = os.sysconf("SC_CLK_TCK")


# ---- processor time ------------------------------------------------------------


def cpu_seconds(pid):
    """User + system time of a process so far (its threads, living and gone)."""
    with open("/proc/%d/stat" % pid) as f:
        stat = f.read()
    fields = stat[stat.rindex(")") + 2:].split()
    return (int(fields[11]) + int(fields[12])) / CLK


class CpuMeter:
    def __init__(self, pid):
        self.pid = pid
        self.t0 = time.monotonic()
        self.c0 = cpu_seconds(pid)

    def percent(self):
        return (cpu_seconds(self.pid) - self.c0) / (time.monotonic() - self.t0) * 100.0


# ---- the flood -------------------------------------------------------------------


def make_stream(n, seed=9600):
    """Printable text with line ends, so terminals take it as ordinary traffic;
    random enough that a piece of 8 bytes or more has one place in it."""
    rnd = random.Random(seed)
    out = bytearray()
    while len(out) < n:
        line = bytes(rnd.randint(0x21, 0x7E) for _ in range(rnd.randint(20, 90)))
        out += line + b"\r\n"
    return bytes(out[:n])


class Feeder(threading.Thread):
    """Writes the stream into a pseudo-terminal master at line pace, on a
    fixed schedule (no drift)."""

    def __init__(self, fd, stream, start_at):
        super().__init__(daemon=True)
        self.fd, self.stream, self.start_at = fd, stream, start_at
        self.sent = 0
        self.error = None

    def run(self):
        per_chunk = int(RATE * CHUNK_SECONDS)
        k = 0
        try:
            while self.sent < len(self.stream):
                due = self.start_at + k * CHUNK_SECONDS
                delay = due - time.monotonic()
                if delay > 0:
                    time.sleep(delay)
                piece = memoryview(self.stream)[self.sent:self.sent + per_chunk]
                while piece:
                    try:
                        n = os.write(self.fd, piece)
                        piece = piece[n:]
                        self.sent += n
                    except BlockingIOError:
                        time.sleep(0.005)
                k += 1
        except OSError as e:
            self.error = e


# ---- reading the test screen -----------------------------------------------------


def shown_bytes(scr):
    """The received bytes on the test area, in order, from the hex lines
    (up to the first cell without a value)."""
    out = bytearray()
    for pair in range(PAIRS):
        row = AREA_ROW + 2 * pair
        for i in range(CELLS):
            hx = scr.text(row, AREA_COL + 3 * i, 3)
            if len(hx) != 3 or hx[2] != " ":
                return bytes(out)
            try:
                out.append(int(hx[:2], 16))
            except ValueError:
                return bytes(out)
    return bytes(out)


class OrderCheck:
    """Each dump's piece must sit in the stream at or after the previous one;
    pieces that join or overlap extend the verified stretch."""

    def __init__(self, stream):
        self.stream = stream
        self.verified_end = 0     # bytes 0 .. verified_end-1 seen in order
        self.unverified = 0       # bytes skipped between dumps too far apart
        self.breaks = []
        self.last_start = 0
        self.dumps = 0

    def add(self, piece):
        if len(piece) < 8:
            return
        self.dumps += 1
        lo = max(0, self.last_start - 1)
        at = self.stream.find(piece, lo)
        if at < 0:
            if len(self.breaks) < 5:
                self.breaks.append("a screen of %d bytes is not one piece of the stream after byte %d"
                                   % (len(piece), self.verified_end))
            return
        self.last_start = at
        end = at + len(piece)
        if at > self.verified_end:
            self.unverified += at - self.verified_end
        self.verified_end = max(self.verified_end, end)


# ---- peers: tio and picocom ------------------------------------------------------


PEERS = [
    ("picocom", lambda dev: ["picocom", "-q", "-b", "9600", "--noreset", dev]),
    ("tio", lambda dev: ["tio", "-b", "9600", dev]),
]


def ensure_installed(names):
    missing = [n for n in names if shutil.which(n) is None]
    if not missing:
        return
    print("installing %s with apt-get ..." % " ".join(missing), flush=True)
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    subprocess.run(["apt-get", "update", "-qq"], env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    subprocess.run(["apt-get", "install", "-y", "-qq"] + missing, env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def version(name):
    try:
        out = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", name], capture_output=True,
                             text=True, timeout=10).stdout.strip()
        return out or "?"
    except (OSError, subprocess.SubprocessError):
        return "?"


class Peer:
    """A serial terminal program in its own tmux server, on its own pty."""

    def __init__(self, name, argv_for):
        self.name = name
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)
        os.set_blocking(self.master, False)
        self.dev = os.ttyname(self.slave)
        self.socket = "qlx-flood-%s-%d" % (name, os.getpid())
        self.tmux = ["tmux", "-L", self.socket, "-f", "/dev/null"]
        env = dict(os.environ, LANG="C.UTF-8", TERM="tmux-256color")
        env.pop("TMUX", None)
        cmd = " ".join(argv_for(self.dev))
        subprocess.run(self.tmux + ["new-session", "-d", "-x", "80", "-y", "25", "exec " + cmd],
                       env=env, check=True)
        self.pid = int(subprocess.run(self.tmux + ["list-panes", "-F", "#{pane_pid}"],
                                      capture_output=True, text=True, check=True).stdout.split()[0])

    def alive(self):
        return os.path.exists("/proc/%d" % self.pid)

    def close(self):
        subprocess.run(self.tmux + ["kill-server"], stderr=subprocess.DEVNULL)
        for fd in (self.master, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass


# ---- the run ---------------------------------------------------------------------


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--bin", required=True)
    ap.add_argument("--program", default="qlxtest")
    ap.add_argument("--seconds", type=float, default=60.0)
    ap.add_argument("--idle", type=float, default=10.0)
    ap.add_argument("--no-peers", action="store_true", help="leave out tio and picocom")
    args = ap.parse_args()
    if shutil.which("tmux") is None:
        print("flood: tmux not found", file=sys.stderr)
        return 2

    peers = []
    # Two copies of qlxtest take the same flood: one writes the screen dump
    # the order check reads, the other runs as a user runs it, without the
    # dump (whose file replacement, a hundred times a second, is a test
    # instrument and costs more than the program itself).
    session = qlxe2e.Session(args.bin, args.program)
    plain = qlxe2e.Session(args.bin, args.program, env={"QLX_VIDEO": None})
    try:
        session.wait_for(lambda scr: scr.attr(1, 0) == 0xF1, what="the menu bar")
        session.keys("Enter")
        session.wait_for(lambda scr: scr.char(2, 0) == 0xC9 and scr.attr(AREA_ROW, AREA_COL) & 0xF0 == 0x70,
                         what="the test screen")
        wait_pane(plain, "Test   File")
        plain.keys("Enter")
        wait_pane(plain, "(ALT-C) Clear")
        pid = session.program_pid()
        plain_pid = plain.program_pid()
        time.sleep(1.0)

        meters = [CpuMeter(pid), CpuMeter(plain_pid)]
        time.sleep(args.idle)
        print("%s idle on its test screen for %g s: %.2f %% of one core with the screen dump, %.2f %% without"
              " (target < 1 %%)" % (args.program, args.idle, meters[0].percent(), meters[1].percent()),
              flush=True)

        if not args.no_peers:
            ensure_installed([name for name, _ in PEERS])
            for name, argv_for in PEERS:
                if shutil.which(name) is None:
                    print("  %s: not available, left out" % name)
                    continue
                peers.append(Peer(name, argv_for))
            time.sleep(1.0)

        stream = make_stream(int(RATE * args.seconds))
        start_at = time.monotonic() + 0.2
        masters = [session.com1.master, plain.com1.master] + [p.master for p in peers]
        feeders = [Feeder(fd, stream, start_at) for fd in masters]
        meters = [CpuMeter(pid), CpuMeter(plain_pid)] + [CpuMeter(p.pid) for p in peers]
        for f in feeders:
            f.start()

        check = OrderCheck(stream)
        deadline = start_at + args.seconds + 10.0
        last_data = None
        while time.monotonic() < deadline:
            scr = session.screen()
            if scr is not None and scr.data != last_data:
                last_data = scr.data
                check.add(shown_bytes(scr))
            if not feeders[0].is_alive() and check.verified_end >= len(stream):
                break
            time.sleep(0.01)
        flood_seconds = time.monotonic() - start_at
        results = [m.percent() for m in meters]
        for f in feeders:
            f.join(timeout=1.0)

        print("9600-baud flood of %d bytes over %.0f s:" % (len(stream), args.seconds))
        lost = len(stream) - check.verified_end
        print("  %s: %d of %d bytes seen on the screen in order (%d dumps), %d not checked between dumps,"
              " %d missing at the end, %d breaks in the order"
              % (args.program, check.verified_end - check.unverified, len(stream), check.dumps,
                 check.unverified, lost, len(check.breaks)))
        for b in check.breaks:
            print("    " + b)
        print("  processor time over %.0f s, share of one core (target < 10 %%):" % flood_seconds)
        print("    %-26s %6.2f %%" % (args.program + " with the screen dump", results[0]))
        print("    %-26s %6.2f %%" % (args.program, results[1]))
        for p, percent, f in zip(peers, results[2:], feeders[2:]):
            note = "" if p.alive() else " (it ended during the run)"
            if f.error:
                note += " (feeding stopped: %s)" % f.error
            print("    %-26s %6.2f %%%s" % ("%s %s" % (p.name, version(p.name)), percent, note))
        return 1 if check.breaks or lost else 0
    finally:
        for p in peers:
            p.close()
        plain.close()
        session.close()


def wait_pane(session, text, timeout=10.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if text in session.pane_text():
            return
        time.sleep(0.05)
    raise qlxe2e.E2EError("%s: %r not on its pane" % (session.program, text))


if __name__ == "__main__":
    sys.exit(main())
