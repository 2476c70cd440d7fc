#!/usr/bin/env python3
"""Idle processor time of a whole program, waiting on its screens.

Starts the program in a detached tmux session (its own socket, 80 x 25, a
scratch working directory, COM1 on a loopback plug, COM2 on no wire), lets it
come up, then for each phase sends the phase's keys, waits for it to settle
and reads the program's user + system time from /proc/PID/stat before and
after the measuring window.  Prints the time used in the window as a
percentage of one core.  The target is under 1 % for a program that waits on
its test screen, its menu or its keypad prompt.

usage: idle_bench.py --bin BUILD/bin [--program qlxtest] [--seconds 10]
                     [--phase NAME=KEYS ...] [--env NAME=VALUE ...]
KEYS are tmux send-keys words separated by commas (e.g. "Enter" or "M-x,y").
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

DEFAULT_PHASES = {
    "qlxtest": [("menu bar", ""), ("test screen", "Enter")],
    "qlxtest-cn": [("menu bar", ""), ("test screen", "Enter")],
}


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        stat = f.read()
    # The command name may hold blanks; fields after it are space separated.
    fields = stat[stat.rindex(")") + 2:].split()
    return int(fields[11]) + int(fields[12])  # utime, stime (fields 14, 15)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--bin", required=True, help="folder with the programs (BUILD/bin)")
    ap.add_argument("--program", default="qlxtest")
    ap.add_argument("--seconds", type=float, default=10.0)
    ap.add_argument("--settle", type=float, default=1.0, help="seconds to wait after start and after keys")
    ap.add_argument("--phase", action="append", default=[], help="NAME=KEYS; default: per program")
    ap.add_argument("--env", action="append", default=[], help="NAME=VALUE for the program (e.g. KEYDEMO_KEYS=...)")
    args = ap.parse_args()

    exe = os.path.abspath(os.path.join(args.bin, args.program))
    if not os.access(exe, os.X_OK):
        print(f"idle: {exe} not found", file=sys.stderr)
        return 2
    if shutil.which("tmux") is None:
        print("idle: tmux not found", file=sys.stderr)
        return 2
    phases = [tuple(p.split("=", 1)) if "=" in p else (p, "") for p in args.phase]
    if not phases:
        phases = DEFAULT_PHASES.get(args.program, [("start", "")])

    socket = f"qlx-idle-{os.getpid()}"
    work = tempfile.mkdtemp(prefix="qlx-idle-")
    env = dict(os.environ, QLX_COM1="loop://", QLX_COM2="none", LANG="C.UTF-8")
    env.pop("TMUX", None)
    for item in args.env:
        name, _, value = item.partition("=")
        env[name] = value
    tmux = ["tmux", "-L", socket, "-f", "/dev/null"]
    clk = os.sysconf("SC_CLK_TCK")
    worst = 0.0
    try:
        subprocess.run(tmux + ["new-session", "-d", "-x", "80", "-y", "25", "-c", work, f"exec {exe}"],
                       env=env, check=True)
        # remain-on-exit keeps a pane whose program ended, so that is told.
        subprocess.run(tmux + ["set-option", "-g", "remain-on-exit", "on"], check=True)
        pid = int(subprocess.run(tmux + ["list-panes", "-F", "#{pane_pid}"], capture_output=True,
                                 text=True, check=True).stdout.split()[0])
        time.sleep(args.settle)
        if not os.path.exists(f"/proc/{pid}/stat") or open(f"/proc/{pid}/stat").read().split(")")[-1].split()[0] == "Z":
            print(f"idle: {args.program} ended at once", file=sys.stderr)
            return 2
        print(f"{args.program}: processor time while idle, {args.seconds:g} s per phase (target < 1 %)")
        for name, keys in phases:
            for key in [k for k in keys.split(",") if k]:
                subprocess.run(tmux + ["send-keys", key], check=True)
            time.sleep(args.settle)
            t0, c0 = time.monotonic(), cpu_ticks(pid)
            time.sleep(args.seconds)
            t1, c1 = time.monotonic(), cpu_ticks(pid)
            percent = (c1 - c0) / clk / (t1 - t0) * 100.0
            worst = max(worst, percent)
            print(f"  {name:<14} {percent:6.2f} % of one core")
    finally:
        subprocess.run(tmux + ["kill-server"], stderr=subprocess.DEVNULL)
        shutil.rmtree(work, ignore_errors=True)
    print(f"  worst          {worst:6.2f} %  ({'under' if worst < 1.0 else 'OVER'} the 1 % target)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
