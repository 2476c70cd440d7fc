#!/usr/bin/env python3
"""Processor time per received byte of qlxtest and its peers, as users feed
them: every program at once on the same stream, each on its own
pseudo-terminal in its own tmux server at 80 x 25, for writes of 1, 5 and 16
bytes at line pace and for bursts (a second's worth of bytes in one write,
every two seconds), at 9600 and 115200 baud.

Programs of one run:
  qlxtest                 as a user runs it (no screen dump, no wire log)
  qlxtest + wire log      QLX_WIRELOG set
  qlxtest + screen dump   QLX_VIDEO set
  (--before BIN: the same three of an earlier build, beside them)
  tio -x                  every byte as hex
  picocom                 every byte mapped to hex (--imap ...hex)
  floor                   bin/qlx-floor: the same cells with nothing else to do

qlxtest takes its rate from QLXTest.ini in its working directory: at 9600
none is written (its default settings); at another rate the file holds
`Rates=RATE,...` and `BaudRate=0` (the rate slots).  A build without rate
slots stays at 9600 and cannot keep up with a faster stream: its figures are
then marked "fell behind" and left out of the ratios.

Printed for each rate: a table of microseconds of processor time per byte
(all threads of the program, from /proc/PID/task/*/schedstat) and,
separately, of its tmux server, then the ratios to picocom and to the
program without the log or the dump.

usage: flood_table.py --bin BUILD/bin [--before OLD/bin] [--seconds 8]
                      [--rates 9600,115200] [--writes 1,5,16,burst]
"""
import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent.parent / "tests" / "e2e"))
sys.path.insert(0, str(HERE))
import qlxe2e  # noqa: E402
from byte_area import make_stream  # noqa: E402
from flood_bench import cpu_seconds, wait_pane  # noqa: E402

RATE_SLOTS = {115200: "115200,57600,38400,19200", 57600: "57600,38400,19200,9600"}


def tmux_server_pid(socket):
    out = subprocess.run(["tmux", "-L", socket, "display-message", "-p", "#{pid}"], capture_output=True,
                         text=True, check=True).stdout
    return int(out.split()[0])


class Pane:
    """A peer in a tmux server of its own, on its own pty."""

    def __init__(self, name, argv):
        self.name = name
        self.pty = qlxe2e.Pty()
        self.socket = "qlx-table-%s-%d" % (name.replace(" ", "-"), os.getpid())
        env = dict(os.environ, LANG="C.UTF-8", TERM="tmux-256color")
        env.pop("TMUX", None)
        cmd = " ".join(a.replace("DEV", self.pty.path) for a in argv)
        subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "25",
                        "exec " + cmd], env=env, check=True)
        self.pid = int(subprocess.run(["tmux", "-L", self.socket, "list-panes", "-F", "#{pane_pid}"],
                                      capture_output=True, text=True, check=True).stdout.split()[0])
        self.server = tmux_server_pid(self.socket)

    @property
    def master(self):
        return self.pty.master

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], stderr=subprocess.DEVNULL)
        self.pty.close()


class Qlx:
    """qlxtest on its test screen in a qlxe2e session."""

    def __init__(self, name, bin_dir, rate, dump=False, wirelog=False):
        self.name = name
        self.work = pathlib.Path(tempfile.mkdtemp(prefix="qlx-table-"))
        if rate != 9600:
            (self.work / "QLXTest.ini").write_text(
                "[ComSets]\nComPort=0\nBaudRate=0\nDataBits=0\nParityBits=0\nRates=%s\n"
                % RATE_SLOTS.get(rate, "%d" % rate))
        env = {} if dump else {"QLX_VIDEO": None}
        self.s = qlxe2e.Session(bin_dir, "qlxtest", env=env, cwd=self.work, wirelog=wirelog)
        wait_pane(self.s, "Test   File")
        self.s.keys("Enter")
        wait_pane(self.s, "(ALT-C) Clear")
        self.pid = self.s.program_pid()
        self.server = tmux_server_pid(self.s.socket)

    @property
    def master(self):
        return self.s.com1.master

    def close(self):
        self.s.close()
        shutil.rmtree(self.work, ignore_errors=True)


class Feeder(threading.Thread):
    """The same stream into every master: `chunk` bytes a write at line pace
    (a fixed schedule), or with chunk 0 a burst of a second's worth every two
    seconds.  What a master does not take now it gets with the next write."""

    def __init__(self, fds, stream, per_second, chunk):
        super().__init__(daemon=True)
        self.fds, self.stream, self.per_second, self.chunk = fds, stream, per_second, chunk
        self.sent = [0] * len(fds)
        self.start_at = time.monotonic() + 0.2

    def due(self, t):
        elapsed = t - self.start_at
        if elapsed < 0:
            return 0
        if self.chunk == 0:
            return min(len(self.stream), (int(elapsed // 2) + 1) * self.per_second)
        return min(len(self.stream), int(elapsed * self.per_second) // self.chunk * self.chunk + self.chunk)

    def run(self):
        end = self.start_at + len(self.stream) / self.per_second * (2 if self.chunk == 0 else 1) + 3.0
        while time.monotonic() < end:
            due = self.due(time.monotonic())
            for k, fd in enumerate(self.fds):
                if self.sent[k] >= due:
                    continue
                try:
                    self.sent[k] += os.write(fd, memoryview(self.stream)[self.sent[k]:due])
                except (BlockingIOError, OSError):
                    pass
            if all(s >= len(self.stream) for s in self.sent):
                return
            if self.chunk == 0:
                time.sleep(0.002)
            else:
                nxt = self.start_at + (due // self.chunk) * self.chunk / self.per_second
                time.sleep(max(0.0, min(0.002, nxt - time.monotonic())) if due < len(self.stream) else 0.002)


def measure(args, rate, chunk):
    per_second = rate // 10
    seconds = args.seconds
    total = per_second * int(seconds / 2) if chunk == 0 else int(per_second * seconds)
    programs = []
    try:
        for label, bin_dir in [("", args.bin)] + ([("before: ", args.before)] if args.before else []):
            programs.append(Qlx(label + "qlxtest", bin_dir, rate))
            programs.append(Qlx(label + "qlxtest + wire log", bin_dir, rate, wirelog=True))
            programs.append(Qlx(label + "qlxtest + screen dump", bin_dir, rate, dump=True))
        programs.append(Pane("tio -x", ["tio", "-b", str(rate), "-x", "DEV"]))
        programs.append(Pane("picocom", ["picocom", "-q", "-b", str(rate), "--noreset", "--imap",
                                         "spchex,tabhex,crhex,lfhex,8bithex,nrmhex", "DEV"]))
        programs.append(Pane("floor", [os.path.join(args.bin, "qlx-floor"), "DEV", str(rate)]))
        time.sleep(1.0)
        stream = make_stream(total)
        before = [(cpu_seconds(p.pid), cpu_seconds(p.server)) for p in programs]
        feeder = Feeder([p.master for p in programs], stream, per_second, chunk)
        feeder.start()
        feeder.join()
        time.sleep(1.0)  # the last bytes shown
        after = [(cpu_seconds(p.pid), cpu_seconds(p.server)) for p in programs]
        out = {}
        for p, b, a, sent in zip(programs, before, after, feeder.sent):
            out[p.name] = ((a[0] - b[0]) / total * 1e6, (a[1] - b[1]) / total * 1e6, sent >= total)
        return out, total
    finally:
        for p in programs:
            p.close()


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--bin", required=True)
    ap.add_argument("--before", help="an earlier build's bin folder, run beside")
    ap.add_argument("--seconds", type=float, default=8.0)
    ap.add_argument("--rates", default="9600,115200")
    ap.add_argument("--writes", default="1,5,16,burst")
    args = ap.parse_args()
    args.bin = os.path.abspath(args.bin)
    if args.before:
        args.before = os.path.abspath(args.before)
    for tool in ("tmux", "tio", "picocom"):
        if shutil.which(tool) is None:
            print("flood table: %s not found" % tool, file=sys.stderr)
            return 2
    writes = [0 if w == "burst" else int(w) for w in args.writes.split(",")]
    for rate in [int(r) for r in args.rates.split(",")]:
        rows = []
        for chunk in writes:
            got, total = measure(args, rate, chunk)
            rows.append((chunk, got, total))
        names = list(rows[0][1].keys())
        print("\n%d baud, %g s a case; us of processor time per byte: program / its tmux server" % (rate, args.seconds))
        print("| writes of | " + " | ".join(names) + " |")
        print("|---|" + "---|" * len(names))
        for chunk, got, total in rows:
            cells = []
            for n in names:
                prog, server, kept_up = got[n]
                cells.append("%.1f / %.1f%s" % (prog, server, "" if kept_up else " (fell behind)"))
            label = "1 s burst" if chunk == 0 else "%d byte%s" % (chunk, "" if chunk == 1 else "s")
            print("| %s (%d) | %s |" % (label, total, " | ".join(cells)))
        print("ratios (program / its tmux server):")
        for chunk, got, total in rows:
            label = "1 s burst" if chunk == 0 else "%d" % chunk
            pico = got["picocom"]
            parts = []
            for prefix in [""] + (["before: "] if args.before else []):
                q = got[prefix + "qlxtest"]
                if not q[2]:
                    parts.append("%sqlxtest fell behind" % prefix)
                    continue
                parts.append("%sqlxtest/picocom %.2f / %.2f, log %.2f, dump %.2f" % (
                    prefix, q[0] / pico[0], q[1] / pico[1], got[prefix + "qlxtest + wire log"][0] / q[0],
                    got[prefix + "qlxtest + screen dump"][0] / q[0]))
            print("  %-9s " % label + "; ".join(parts))
        sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
