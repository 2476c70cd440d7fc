#!/usr/bin/env python3
"""qlxtest at 115200 baud, measured as a whole program: processor share per
received byte on the test screen and idle there, with the status row (a
terminal of 26 rows) and without it (25 rows).

For each terminal height: qlxtest starts with `--rates 115200` (slot 0, so
the line runs at 115200 from the start) on a pseudo-terminal peer in tmux,
opens its test screen and waits there --idle seconds (idle share of a core);
then the peer sends --seconds of random bytes at 11 520 bytes a second (the
pace of a 115200-baud 8N1 line) while the screen dump is read continually
and every dump's received cells are checked to be the next piece of the
stream (tests/e2e/rate_flood.py).  Printed per run: processor time per
received byte (all of qlxtest's threads, from /proc/PID/task/*/schedstat),
its share of one core during the flood and while idle, and the order check
(bytes verified in order, stretches no dump showed, breaks).

Nothing is asserted; exit 1 only when the order check found a break.

usage: rate_flood_bench.py --bin BUILD/bin [--seconds 60] [--idle 10]
"""
import argparse
import os
import pathlib
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent.parent / "tests" / "e2e"))
import qlxe2e  # noqa: E402
import rate_flood  # noqa: E402

RATE = 11520  # bytes a second on a 115200-baud 8N1 line


def cpu_ns(pid):
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                total += int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass
    return total


def run(ctx, rows, seconds, idle):
    s = ctx.start("qlxtest", args=["--rates", "115200"], rows=rows)
    s.wait_for(lambda scr: scr.attr(1, 0) == 0xF1, what="the menu bar")
    s.keys("Enter")
    s.wait_for(lambda scr: scr.char(2, 0) == 0xC9, what="the test screen")
    pid = s.program_pid()
    time.sleep(1.0)
    c0, t0 = cpu_ns(pid), time.monotonic()
    time.sleep(idle)
    idle_share = (cpu_ns(pid) - c0) / 1e9 / (time.monotonic() - t0) * 100
    stream = rate_flood.make_stream(int(seconds * RATE))
    watcher = rate_flood.Watcher(s, stream)
    feeder = rate_flood.Feeder(s.com1.master, stream, RATE)
    c0, t0 = cpu_ns(pid), time.monotonic()
    watcher.start()
    feeder.start()
    feeder.join()
    tail = stream[-200:]
    s.wait_for(lambda scr: rate_flood.shown_bytes(scr).endswith(tail), timeout=30, what="the last bytes")
    c1, t1 = cpu_ns(pid), time.monotonic()
    watcher.stop.set()
    watcher.join()
    watcher.add(rate_flood.shown_bytes(s.screen()))  # the last screen, should the watcher have missed it
    s.keys("M-x")
    s.wait_for(lambda scr: scr.contains("(Y/N)"), what="the exit box")
    s.type("y")
    s.wait_exit(20)
    cpu = (c1 - c0) / 1e9
    unseen = sum(b - a for a, b in watcher.unseen)
    print("  %d rows: %.2f us/byte, %.2f %% of a core flooding, idle %.4f %% of a core; "
          "%d of %d bytes verified in order (%d unseen, %d breaks, %d dumps)"
          % (rows, cpu / len(stream) * 1e6, cpu / (t1 - t0) * 100, idle_share, watcher.verified_end,
             len(stream), unseen, len(watcher.breaks), watcher.dumps), flush=True)
    for b in watcher.breaks:
        print("    break: " + b)
    return not watcher.breaks


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--bin", required=True)
    ap.add_argument("--seconds", type=float, default=60)
    ap.add_argument("--idle", type=float, default=10)
    a = ap.parse_args()
    print("qlxtest at 115200 baud, %g s flood of %d bytes a second" % (a.seconds, RATE), flush=True)
    ok = True
    for rows in (26, 25):
        ctx = qlxe2e.Context(a.bin, "rate_flood_%d" % rows)
        try:
            ok = run(ctx, rows, a.seconds, a.idle) and ok
        finally:
            ctx.close()
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
