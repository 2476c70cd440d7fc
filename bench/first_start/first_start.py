#!/usr/bin/env python3
"""Time from `./scripts/run` on a fresh clone to qlxtest's menu on screen.

Each run clones the repository (a path or URL, at a branch or the default
one) into a temporary folder, then starts `./scripts/run` there in a
detached tmux session (its own socket, 80 x 25) with QLX_VIDEO naming a
screen dump, and polls the dump until the menu screen shows: the help line
with the hot key file name "QLXTEST.KEY" at row 24, column 54.  The clone is
not timed; the configure, the build and the program's start are.  The
session and the clone go away after each run.  Prints one line per run and
the median.

usage: first_start.py [--repo PATH_OR_URL] [--branch NAME] [--runs N]
                      [--timeout SECONDS] [--keep]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SCREEN_BYTES = 4004


def menu_shown(dump):
    try:
        with open(dump, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return False
    if len(data) < SCREEN_BYTES:
        return False
    row = data[24 * 160:25 * 160:2]
    return row[54:65] == b"QLXTEST.KEY"


def one_run(repo, branch, timeout, keep):
    tmp = tempfile.mkdtemp(prefix="qlx-first-start.")
    src = os.path.join(tmp, "src")
    clone = ["git", "clone", "--quiet"]
    if branch:
        clone += ["--branch", branch]
    subprocess.run(clone + [repo, src], check=True)
    dump = os.path.join(tmp, "screen")
    log = os.path.join(tmp, "run.log")
    sock = "qlx-first-start-%d" % os.getpid()
    command = "env QLX_VIDEO=%s ./scripts/run 2>%s" % (dump, log)
    start = time.monotonic()
    subprocess.run(["tmux", "-L", sock, "-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "25",
                    "-c", src, command], check=True)
    try:
        while not menu_shown(dump):
            if time.monotonic() - start > timeout:
                raise RuntimeError("no menu after %.0f s; see %s" % (timeout, log))
            time.sleep(0.02)
        return time.monotonic() - start
    finally:
        subprocess.run(["tmux", "-L", sock, "kill-server"], stderr=subprocess.DEVNULL)
        if not keep:
            shutil.rmtree(tmp, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    here = os.path.dirname(os.path.abspath(__file__))
    ap.add_argument("--repo", default=os.path.normpath(os.path.join(here, "..", "..")))
    ap.add_argument("--branch", default=None)
    ap.add_argument("--runs", type=int, default=1)
    ap.add_argument("--timeout", type=float, default=600.0)
    ap.add_argument("--keep", action="store_true", help="keep each clone and its log")
    args = ap.parse_args()
    if shutil.which("tmux") is None:
        print("first_start.py needs tmux", file=sys.stderr)
        return 2
    times = []
    for k in range(args.runs):
        t = one_run(args.repo, args.branch, args.timeout, args.keep)
        times.append(t)
        print("run %d: menu after %.1f s (load average %.1f)" % (k + 1, t, os.getloadavg()[0]), flush=True)
    print("median: %.1f s over %d runs" % (statistics.median(times), len(times)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
