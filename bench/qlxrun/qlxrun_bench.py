#!/usr/bin/env python3
"""qlxrun's two measurements, against a pseudo-terminal peer.

1. Verdict latency: a script of N cases, each `expect "!" 5s`.  For each
   case the peer waits until the step has begun (its line on qlxrun's
   standard output), then writes the one expected byte.  From the
   transcript's time stamps: the byte's arrival in qlxrun (its rx line,
   stamped when the wire handed it over) to the case's verdict line; and
   from the peer's write (same wall clock) to the verdict.  Prints the
   median and the 99th percentile of both.  Target: median under 1 ms.
2. Idle: a script `quiet SECONDSs`; the processor time qlxrun's threads
   use from shortly after the quiet has begun to shortly before it ends
   (/proc/PID/task/*/schedstat, nanoseconds), as a share of one core.
   Target: under 0.01 %.

usage: qlxrun_bench.py --bin BUILD/bin [--cases 200] [--seconds 60]
"""
import argparse
import datetime
import os
import pathlib
import select
import statistics
import subprocess
import sys
import tempfile
import time
import tty


def stamp(line):
    """The wall time (s since the epoch) a transcript line starts with."""
    return datetime.datetime.strptime(line[:26], "%Y-%m-%d %H:%M:%S.%f").timestamp()


def cpu_ns(pid):
    total = 0
    for task in pathlib.Path("/proc/%d/task" % pid).iterdir():
        try:
            total += int((task / "schedstat").read_text().split()[0])
        except (OSError, ValueError, IndexError):
            pass
    return total


class Lines:
    """qlxrun's standard output, read line by line without blocking."""

    def __init__(self, proc):
        self.proc = proc
        self.buf = b""
        self.lines = []
        os.set_blocking(proc.stdout.fileno(), False)

    def wait_for(self, text, timeout=10.0):
        deadline = time.monotonic() + timeout
        while True:
            for line in self.lines:
                if text in line:
                    return line
            left = deadline - time.monotonic()
            if left <= 0:
                raise SystemExit("bench: %r not seen; output so far: %r" % (text, self.lines[-5:]))
            select.select([self.proc.stdout], [], [], min(left, 0.1))
            self.buf += self.proc.stdout.read() or b""
            *done, self.buf = self.buf.split(b"\n")
            self.lines += [l.decode("latin-1") for l in done]

    def rest(self):
        os.set_blocking(self.proc.stdout.fileno(), True)
        self.buf += self.proc.stdout.read()
        self.lines += [l.decode("latin-1") for l in self.buf.split(b"\n") if l]
        return self.lines


def start(qlxrun, slave, script, work):
    (work / "bench.qlx").write_text(script)
    env = dict(os.environ)
    env.pop("QLX_WIRELOG", None)
    return subprocess.Popen([qlxrun, "--wire", slave, "bench.qlx"], cwd=str(work), stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=env)


def latency(qlxrun, cases, work):
    master, slave_fd = os.openpty()
    tty.setraw(slave_fd)
    slave = os.ttyname(slave_fd)
    script = "".join('case c%d\nexpect "!" 5s\n' % i for i in range(cases))
    proc = start(qlxrun, slave, script, work)
    out = Lines(proc)
    writes = []
    for i in range(cases):
        out.wait_for("step bench.qlx:%d expect" % (2 * i + 2))
        time.sleep(0.005)
        writes.append(time.time())
        os.write(master, b"!")
    proc.wait(30)
    lines = out.rest()
    os.close(master)
    os.close(slave_fd)
    if proc.returncode != 0:
        raise SystemExit("bench: qlxrun exit %d: %s" % (proc.returncode, proc.stderr.read().decode()))
    arrival, verdict = [], []
    for i in range(cases):
        at = next(k for k, l in enumerate(lines) if l.endswith(" case c%d" % i))
        rx = next(l for l in lines[at:] if " COM1 rx 21 " in l)
        done = next(l for l in lines[at:] if l.endswith(" case c%d passed" % i))
        arrival.append(stamp(done) - stamp(rx))
        verdict.append(stamp(done) - writes[i])
    return arrival, verdict


def idle(qlxrun, seconds, work):
    master, slave_fd = os.openpty()
    tty.setraw(slave_fd)
    proc = start(qlxrun, os.ttyname(slave_fd), "quiet %ds\n" % seconds, work)
    out = Lines(proc)
    out.wait_for("step bench.qlx:1 quiet")
    began = time.monotonic()
    time.sleep(0.5)
    c0, t0 = cpu_ns(proc.pid), time.monotonic()
    time.sleep(max(1.0, seconds - 1.5 - (time.monotonic() - began)))
    c1, t1 = cpu_ns(proc.pid), time.monotonic()
    proc.wait(seconds + 30)
    os.close(master)
    os.close(slave_fd)
    return (c1 - c0) / 1e9, t1 - t0


def ms(values, q):
    return 1000 * (statistics.median(values) if q == 50 else sorted(values)[int(len(values) * q / 100) - 1])


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--bin", required=True)
    ap.add_argument("--cases", type=int, default=200)
    ap.add_argument("--seconds", type=int, default=60)
    args = ap.parse_args()
    qlxrun = str(pathlib.Path(args.bin, "qlxrun").resolve())
    work = pathlib.Path(tempfile.mkdtemp(prefix="qlxrun-bench-"))
    arrival, verdict = latency(qlxrun, args.cases, work)
    print("verdict latency over %d expects:" % args.cases)
    print("  arrival in qlxrun -> verdict: median %.3f ms, 99th percentile %.3f ms" % (ms(arrival, 50), ms(arrival, 99)))
    print("  peer's write      -> verdict: median %.3f ms, 99th percentile %.3f ms" % (ms(verdict, 50), ms(verdict, 99)))
    used, wall = idle(qlxrun, args.seconds, work)
    share = 100 * used / wall
    print("idle during quiet %ds: %.3f ms of processor in %.1f s = %.5f %% of a core (target < 0.01 %%)"
          % (args.seconds, used * 1000, wall, share))
    ok = ms(arrival, 50) < 1.0 and share < 0.01
    print("targets met" if ok else "TARGET MISSED")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
