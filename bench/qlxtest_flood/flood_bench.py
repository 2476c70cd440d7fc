#!/usr/bin/env python3
"""qlxtest on its test screen, measured as a whole program.

1. Idle: qlxtest waits on its test screen (COM1 a pseudo-terminal, nothing
   arriving) for --idle seconds; its processor time is printed as a share of
   one core (target under 0.1 %).
2. Flood: a peer sends --seconds of bytes at the pace of a 9600-baud line
   (960 bytes a second, 8N1) into COM1 of every program at once:
   - qlxtest with the screen dump (QLX_VIDEO).  While it runs, the dump is
     read continually: every dump's received cells (hex line) must be one
     unbroken piece of the sent stream, the pieces must join up, and at the
     end the last byte sent must be on the screen (the order check);
   - qlxtest without the dump, as a user runs it;
   - tio (`tio -x`, every byte shown as hex) and picocom (every byte mapped
     to hex), each in a tmux pane of its own, as the two qlxtest copies are;
   - a third qlxtest (no dump) on a pseudo-terminal read here and kept as a
     screen by a terminal emulator (pyte): the time from each byte's arrival
     (its last bit on the line) to the terminal output that shows it.
   Printed: processor time per received byte and as a share of one core for
   each program, the ratios of qlxtest's to the peers', the wait of a byte
   to be shown during the flood (median, p99, maximum), and qlxtest's
   resident memory (at the start, at the end and its peak).
3. Lone bytes: single bytes after a quiet spell, to the emulated terminal's
   qlxtest; printed is the time from a byte's arrival to its frame (median
   and p99, the character time taken off).  Beside it, unless --no-peers,
   the same measurement of picocom on a pseudo-terminal read the same way
   (from the write, as it does not pace): what the measuring itself costs.

Nothing is asserted: the figures are printed.  Exit code 0 unless the run
itself could not be made (program missing, tmux missing) or the order check
found a break (then 1).

usage: flood_bench.py --bin BUILD/bin [--seconds 20] [--idle 10] [--lone 40]
                      [--chunk 1] [--no-peers]
"""
import argparse
import bisect
import fcntl
import os
import pty
import signal
import statistics
import struct
import termios
import pathlib
import shutil
import subprocess
import sys
import select
import threading
import time
import tty

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent.parent / "tests" / "e2e"))
import qlxe2e  # noqa: E402
import byte_area  # noqa: E402

RATE = 960                  # bytes a second on a 9600-baud 8N1 line
CHAR_TIME = 10 / 9600.0     # start bit, 8 data bits, stop bit
from byte_area import AREA_ROW, AREA_COL, PAIRS, CELLS  # noqa: E402,F401
CLK = os.sysconf("SC_CLK_TCK")


# ---- processor time ------------------------------------------------------------


def cpu_seconds(pid):
    """Processor time of a process so far.  The scheduler's own count, to the
    nanosecond, summed over the living threads (the programs measured keep
    their threads through a run); the tick count of /proc/PID/stat (living
    and ended threads, in 10 ms steps) if that is more."""
    with open("/proc/%d/stat" % pid) as f:
        stat = f.read()
    fields = stat[stat.rindex(")") + 2:].split()
    ticks = (int(fields[11]) + int(fields[12])) / CLK
    ns = 0
    try:
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                ns += int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        return ticks
    return max(ns / 1e9, ticks - 0.02)


class CpuMeter:
    def __init__(self, pid):
        self.pid = pid
        self.t0 = time.monotonic()
        self.c0 = cpu_seconds(pid)

    def cpu(self):
        return cpu_seconds(self.pid) - self.c0

    def percent(self):
        return self.cpu() / (time.monotonic() - self.t0) * 100.0


# ---- the flood -------------------------------------------------------------------


class Feeder(threading.Thread):
    """Writes the stream into several pseudo-terminal masters at line pace, on
    a fixed schedule (no drift): `chunk` bytes a write, each write when its
    first byte is due (one byte a write, about a millisecond apart, is how a
    9600-baud line hands bytes over).  A master that does not take a write
    gets the rest with the next one."""

    def __init__(self, fds, stream, start_at, chunk):
        super().__init__(daemon=True)
        self.fds, self.stream, self.start_at, self.chunk = fds, stream, start_at, max(1, chunk)
        self.sent = [0] * len(fds)
        self.errors = [None] * len(fds)
        self.written = [[] for _ in fds]   # per master: (bytes sent so far, time the write was made)

    def run(self):
        due_count = 0
        while due_count < len(self.stream) or any(
                s < len(self.stream) and e is None for s, e in zip(self.sent, self.errors)):
            if due_count >= len(self.stream):
                time.sleep(0.005)
            else:
                due = self.start_at + due_count / RATE
                delay = due - time.monotonic()
                if delay > 0:
                    time.sleep(delay)
                # Everything due by now (more than one write's worth when late).
                due_count = min(len(self.stream),
                                max(due_count + self.chunk,
                                    int((time.monotonic() - self.start_at) * RATE) // self.chunk * self.chunk))
            for k, fd in enumerate(self.fds):
                if self.errors[k] is not None or self.sent[k] >= due_count:
                    continue
                t = time.monotonic()
                try:
                    n = os.write(fd, memoryview(self.stream)[self.sent[k]:due_count])
                except BlockingIOError:
                    continue
                except OSError as e:
                    self.errors[k] = e
                    continue
                self.sent[k] += n
                self.written[k].append((self.sent[k], t))


# ---- reading the test screen -----------------------------------------------------


def shown_bytes(scr):
    """The received bytes on the test area, in order, from the hex lines
    (up to the first cell without a value)."""
    return byte_area.area_bytes(scr.text)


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
        if len(piece) < 8 and not (self.verified_end < len(piece) and self.stream.startswith(piece)):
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
    ("picocom", lambda dev: ["picocom", "-q", "-b", "9600", "--noreset",
                             "--imap", "spchex,tabhex,crhex,lfhex,8bithex,nrmhex", dev]),
    ("tio", lambda dev: ["tio", "-b", "9600", "-x", dev]),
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


# ---- resident memory --------------------------------------------------------------


def memory_kib(pid):
    """(resident now, peak resident) in KiB."""
    now = peak = 0
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                now = int(line.split()[1])
            elif line.startswith("VmHWM:"):
                peak = int(line.split()[1])
    return now, peak


# ---- a qlxtest on an emulated terminal, for latency -------------------------------


class ProbeScreen:
    """pyte's screen, plus the scroll-up sequence (CSI n S) ncurses uses."""

    def __init__(self, pyte):
        self.screen, self.stream = byte_area.ncurses_screen(pyte)
        self.rows = None

    def feed(self, data):
        self.stream.feed(data)
        self.rows = None

    def text(self, row, col, n):
        if self.rows is None:
            self.rows = self.screen.display
        return self.rows[row][col:col + n]


class Probe:
    """qlxtest (no screen dump) whose terminal is a pseudo-terminal read here:
    every piece of terminal output is timed and fed to an emulated screen,
    and the newest received byte shown on it is tracked against the stream."""

    def __init__(self, bin_dir, program, pyte):
        self.com1 = qlxe2e.Pty()
        self.work = qlxe2e.pathlib.Path(qlxe2e.tempfile.mkdtemp(prefix="qlx-flood-probe-"))
        env = dict(os.environ, QLX_COM1=self.com1.path, QLX_COM2="none", TERM="tmux-256color",
                   LANG="C.UTF-8", LC_ALL="C.UTF-8")
        env.pop("QLX_VIDEO", None)
        env.pop("TMUX", None)
        exe = os.path.abspath(os.path.join(bin_dir, program))
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(self.work)
            try:
                os.execve(exe, [exe], env)
            finally:
                os._exit(127)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.term = ProbeScreen(pyte)
        self.lock = threading.Lock()
        self.outputs = []         # times of terminal output
        self.shown = []           # (time, stream bytes 0 .. n-1 shown), n rising
        self.stream = None
        self.check = None
        self.stop = False
        self.reader = threading.Thread(target=self.read_terminal, daemon=True)
        self.reader.start()

    def read_terminal(self):
        while not self.stop:
            try:
                r, _, _ = select.select([self.fd], [], [], 0.2)
                if not r:
                    continue
                data = os.read(self.fd, 65536)
            except OSError:
                return
            if not data:
                return
            t = time.monotonic()
            with self.lock:
                self.outputs.append(t)
                try:
                    self.term.feed(data)
                except (TypeError, ValueError, KeyError, IndexError):
                    pass  # a sequence the emulator does not know (the modes reset at exit)
                if self.check is not None:
                    self.check.add(shown_bytes(self.term))
                    if not self.shown or self.check.verified_end > self.shown[-1][1]:
                        self.shown.append((t, self.check.verified_end))

    def wait_text(self, text, timeout=10.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self.lock:
                if any(text in row for row in self.term.screen.display):
                    return
            time.sleep(0.05)
        try:
            gone = os.waitpid(self.pid, os.WNOHANG)
        except ChildProcessError:
            gone = None
        raise qlxe2e.E2EError("probe: %r not on its terminal (%d outputs; wait status %s)"
                              % (text, len(self.outputs), gone))

    def keys(self, data):
        os.write(self.fd, data)

    def watch(self, stream):
        with self.lock:
            self.check = OrderCheck(stream)
            self.shown = []

    def waits(self, written):
        """Each byte's wait from its arrival to the output that showed it, in s."""
        with self.lock:
            shown = list(self.shown)
        times = [t for t, _ in shown]
        counts = [n for _, n in shown]
        out = []
        ready = 0.0
        for sent, t in written:
            # The bytes of one write leave the line one character time apart.
            while len(out) < sent:
                ready = max(t, ready) + CHAR_TIME
                i = bisect.bisect_left(counts, len(out) + 1)
                if i == len(counts):
                    return out
                out.append(times[i] - ready)
        return out

    def lone_bytes(self, count):
        """Arrival-to-frame times of single bytes (the character time taken off)."""
        return [t - CHAR_TIME for t in lone_bytes(self, count)]

    def close(self):
        self.stop = True
        try:
            os.kill(self.pid, signal.SIGTERM)
            deadline = time.monotonic() + 5
            while time.monotonic() < deadline and os.waitpid(self.pid, os.WNOHANG) == (0, 0):
                time.sleep(0.05)
        except (OSError, ChildProcessError):
            pass
        for fd in (self.fd,):
            try:
                os.close(fd)
            except OSError:
                pass
        self.com1.close()


def lone_bytes(prog, count, quiet=0.15):
    """Times from the write of a single byte, each after a quiet spell, into
    `prog`'s serial pseudo-terminal to its next terminal output."""
    out = []
    for k in range(count):
        time.sleep(quiet)
        with prog.lock:
            before = len(prog.outputs)
        t = time.monotonic()
        os.write(prog.com1.master, bytes([0x30 + k % 10]))
        deadline = t + 2.0
        while time.monotonic() < deadline:
            with prog.lock:
                if len(prog.outputs) > before:
                    out.append(prog.outputs[before] - t)
                    break
            time.sleep(0.0005)
    return out


class LoneReference:
    """picocom on a pseudo-terminal read here, as the probe reads qlxtest: the
    time from a lone byte's write to the output that shows it.  picocom does
    not pace, so nothing is taken off: it is what this way of measuring
    shows for a program that writes each byte as it reads it."""

    def __init__(self):
        self.com1 = qlxe2e.Pty()
        argv = dict(PEERS)["picocom"](self.com1.path)
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                os.execvp(argv[0], argv)
            finally:
                os._exit(127)
        self.lock = threading.Lock()
        self.outputs = []
        self.stop = False
        threading.Thread(target=self.read_terminal, daemon=True).start()
        time.sleep(1.0)  # its greeting and terminal set-up go out first

    def read_terminal(self):
        while not self.stop:
            try:
                r, _, _ = select.select([self.fd], [], [], 0.2)
                if r and not os.read(self.fd, 65536):
                    return
            except OSError:
                return
            if r:
                with self.lock:
                    self.outputs.append(time.monotonic())

    def close(self):
        self.stop = True
        try:
            os.kill(self.pid, signal.SIGTERM)
            os.waitpid(self.pid, 0)
        except (OSError, ChildProcessError):
            pass
        os.close(self.fd)
        self.com1.close()


def percentiles(values):
    if not values:
        return None
    v = sorted(values)
    return statistics.median(v), v[min(len(v) - 1, int(0.99 * len(v)))], v[-1]


# ---- the run ---------------------------------------------------------------------


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--bin", required=True)
    ap.add_argument("--program", default="qlxtest")
    ap.add_argument("--seconds", type=float, default=20.0)
    ap.add_argument("--idle", type=float, default=10.0)
    ap.add_argument("--lone", type=int, default=40, help="lone bytes to time")
    ap.add_argument("--chunk", type=int, default=1, help="bytes a write of the flood (48: every 50 ms)")
    ap.add_argument("--no-peers", action="store_true", help="leave out tio and picocom")
    args = ap.parse_args()
    # Threads here time the feeds and the terminal output: let them take
    # turns often.
    sys.setswitchinterval(0.0002)
    if shutil.which("tmux") is None:
        print("flood: tmux not found", file=sys.stderr)
        return 2
    pyte = byte_area.load_pyte()
    if pyte is None:
        print("flood: no pyte (Debian's python3-pyte): latency left out", flush=True)

    peers = []
    probe = None
    # Two copies of qlxtest take the same flood: one writes the screen dump
    # the order check reads, the other runs as a user runs it, without the
    # dump; a third, on an emulated terminal, is timed.
    session = qlxe2e.Session(args.bin, args.program)
    plain = qlxe2e.Session(args.bin, args.program, env={"QLX_VIDEO": None})
    try:
        if pyte is not None:
            probe = Probe(args.bin, args.program, pyte)
        session.wait_for(lambda scr: scr.attr(1, 0) == 0xF1, what="the menu bar")
        session.keys("Enter")
        session.wait_for(lambda scr: scr.char(2, 0) == 0xC9 and scr.attr(AREA_ROW, AREA_COL) & 0xF0 == 0x70,
                         what="the test screen")
        wait_pane(plain, "Test   File")
        plain.keys("Enter")
        wait_pane(plain, "(ALT-C) Clear")
        if probe:
            probe.wait_text("Test   File")
            probe.keys(b"\r")
            probe.wait_text("(ALT-C) Clear")
        pid = session.program_pid()
        plain_pid = plain.program_pid()
        time.sleep(1.0)

        meters = [CpuMeter(pid), CpuMeter(plain_pid)]
        time.sleep(args.idle)
        print("%s idle on its test screen for %g s: %.3f %% of one core with the screen dump, %.3f %% without"
              " (target < 0.1 %%)" % (args.program, args.idle, meters[0].percent(), meters[1].percent()),
              flush=True)

        if not args.no_peers:
            ensure_installed([name for name, _ in PEERS])
            for name, argv_for in PEERS:
                if shutil.which(name) is None:
                    print("  %s: not available, left out" % name)
                    continue
                peers.append(Peer(name, argv_for))
            time.sleep(1.0)

        stream = byte_area.make_stream(int(RATE * args.seconds))
        start_at = time.monotonic() + 0.2
        masters = [session.com1.master, plain.com1.master] + [p.master for p in peers]
        if probe:
            masters.append(probe.com1.master)
            probe.watch(stream)
        feeder = Feeder(masters, stream, start_at, args.chunk)
        meters = [CpuMeter(pid), CpuMeter(plain_pid)] + [CpuMeter(p.pid) for p in peers]
        memory = {pid: [memory_kib(pid)[0]], plain_pid: [memory_kib(plain_pid)[0]]}
        feeder.start()

        check = OrderCheck(stream)
        deadline = start_at + args.seconds + 10.0
        last_data = None
        next_memory = time.monotonic() + 1.0
        while time.monotonic() < deadline:
            scr = session.screen()
            if scr is not None and scr.data != last_data:
                last_data = scr.data
                check.add(shown_bytes(scr))
            if time.monotonic() >= next_memory:
                next_memory += 1.0
                for p in memory:
                    memory[p].append(memory_kib(p)[0])
            if not feeder.is_alive() and check.verified_end >= len(stream):
                break
            time.sleep(0.01)
        flood_seconds = time.monotonic() - start_at
        cpu = [m.cpu() for m in meters]
        results = [m.percent() for m in meters]
        peaks = {p: memory_kib(p)[1] for p in memory}
        feeder.join(timeout=1.0)

        print("9600-baud flood of %d bytes over %.0f s, %d byte(s) a write:" % (len(stream), args.seconds, args.chunk))
        lost = len(stream) - check.verified_end
        print("  %s: %d of %d bytes seen on the screen in order (%d dumps), %d not checked between dumps,"
              " %d missing at the end, %d breaks in the order"
              % (args.program, check.verified_end - check.unverified, len(stream), check.dumps,
                 check.unverified, lost, len(check.breaks)))
        for b in check.breaks:
            print("    " + b)
        n = float(len(stream))
        print("  processor time over %.0f s: per received byte, share of one core:" % flood_seconds)
        rows = [(args.program + " with the screen dump", cpu[0], results[0], ""),
                (args.program, cpu[1], results[1], "")]
        for p, c, percent, error in zip(peers, cpu[2:], results[2:], feeder.errors[2:]):
            note = "" if p.alive() else " (it ended during the run)"
            if error:
                note += " (feeding stopped: %s)" % error
            rows.append(("%s %s" % (p.name, version(p.name)), c, percent, note))
        for name, c, percent, note in rows:
            print("    %-28s %7.1f us a byte  %6.2f %%%s" % (name, c / n * 1e6, percent, note))
        for p, c in zip(peers, cpu[2:]):
            if c > 0:
                print("    ratio to %-8s %s %.2f, with the screen dump %.2f"
                      % (p.name + ":", args.program, cpu[1] / c, cpu[0] / c))
        for label, p in (("with the screen dump", pid), ("without", plain_pid)):
            rss = memory[p]
            print("  %s resident memory %s: %.1f MB at the start, %.1f MB at the end, peak %.1f MB"
                  % (args.program, label, rss[0] / 1024, rss[-1] / 1024, peaks[p] / 1024))
        if probe:
            waits = probe.waits(feeder.written[-1])
            got = percentiles(waits)
            if got and len(waits) == len(stream):
                print("  wait of a byte to be shown during the flood (arrival to terminal output, %d bytes):"
                      " median %.1f ms, p99 %.1f ms, max %.1f ms (target max < 20 ms)"
                      % (len(waits), got[0] * 1e3, got[1] * 1e3, got[2] * 1e3))
            else:
                print("  wait during the flood: only %d of %d bytes seen on the emulated terminal (%d breaks)"
                      % (len(waits), len(stream), len(probe.check.breaks)))
            lone = percentiles(probe.lone_bytes(args.lone))
            if lone:
                print("  lone byte, arrival to its frame beyond the character time (%d bytes): median %.2f ms,"
                      " p99 %.2f ms (targets < 2 ms, < 10 ms)" % (args.lone, lone[0] * 1e3, lone[1] * 1e3))
            if not args.no_peers and shutil.which("picocom"):
                reference = LoneReference()
                try:
                    ref = percentiles(lone_bytes(reference, args.lone))
                finally:
                    reference.close()
                if ref:
                    print("  the same for picocom, write to its output (it does not pace): median %.2f ms,"
                          " p99 %.2f ms" % (ref[0] * 1e3, ref[1] * 1e3))
        return 1 if check.breaks or lost else 0
    finally:
        for p in peers:
            p.close()
        if probe:
            probe.close()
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
