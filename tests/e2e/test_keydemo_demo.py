"""scripts/keydemo-demo as a newcomer meets it, inside a tmux pane of the
harness: the keypad pane's first line says how to reach it, the mouse is on
(a click picks the pane), keypad-sim says when keydemo waits for the
password, a password typed in the keypad pane reaches keydemo, and on exit
the demo's tmux server, its socket and its directory are gone."""

import glob
import os
import pathlib
import shutil
import subprocess
import tempfile
import time

import qlxe2e
from qlxe2e import expect

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "keydemo-demo"
HINT = "KEYPAD: click here or press Ctrl-B Down to type here (Ctrl-B Up: keydemo)"
WAITING = "keydemo waits for a password (about 10 s): type it here and press Enter"


class Demo:
    """The demo's own tmux server, found through its socket in TMUX_TMPDIR."""

    def __init__(self, socket_dir):
        self.socket_dir = socket_dir
        self.sock = None

    def find(self, timeout=15.0):
        deadline = time.monotonic() + timeout
        pattern = str(self.socket_dir / ("tmux-%d" % os.getuid()) / "keydemo-demo-*")
        while time.monotonic() < deadline:
            found = glob.glob(pattern)
            if found and self.panes(found[0]):
                self.sock = found[0]
                return
            time.sleep(0.05)
        raise qlxe2e.E2EError("no demo tmux socket matching %s" % pattern)

    def tmux(self, *args, sock=None):
        proc = subprocess.run(["tmux", "-S", sock or self.sock] + list(args), stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True, timeout=10)
        return proc.stdout if proc.returncode == 0 else None

    def panes(self, sock=None):
        """[(index, top row, active, height)] of the demo window's panes."""
        out = self.tmux("list-panes", "-t", "demo", "-F", "#{pane_index} #{pane_top} #{pane_active} #{pane_height}",
                        sock=sock)
        return [tuple(int(v) for v in line.split()) for line in out.splitlines()] if out else []

    def keypad(self):
        return max(self.panes(), key=lambda p: p[1])   # the lower pane

    def keypad_lines(self):
        out = self.tmux("capture-pane", "-p", "-t", "demo.%d" % self.keypad()[0]) or ""
        return [line.rstrip() for line in out.splitlines()]

    def wait_keypad(self, predicate, what, timeout=10.0):
        deadline = time.monotonic() + timeout
        while True:
            lines = self.keypad_lines()
            if predicate(lines):
                return lines
            if time.monotonic() >= deadline:
                raise qlxe2e.E2EError("keypad pane: %s not seen:\n%s" % (what, "\n".join(lines)))
            time.sleep(0.05)


def test_the_demo_guides_a_newcomer_and_leaves_nothing_behind(ctx):
    tmpdir = ctx.tmp / "tmpdir"
    tmpdir.mkdir()
    # A short folder for the tmux sockets: a socket's path has a length limit.
    socket_dir = pathlib.Path(tempfile.mkdtemp(prefix="kd", dir="/tmp"))
    try:
        run_demo(ctx, tmpdir, socket_dir)
    finally:
        shutil.rmtree(socket_dir, ignore_errors=True)


def run_demo(ctx, tmpdir, socket_dir):
    # 45 rows: keydemo's 25, the border and the keypad pane below.
    s = ctx.start(str(SCRIPT), rows=45, com1=False,
                  env={"TMPDIR": str(tmpdir), "TMUX_TMPDIR": str(socket_dir), "TMUX": None,
                       "KEYDEMO_DEMO_BIN": str(ctx.bin)})
    demo = Demo(socket_dir)
    demo.find()
    s.wait_for(lambda scr: scr.text(1, 1, 28) == "DES Keypad Demo Program V1.0", what="keydemo's screen")

    expect((demo.tmux("show-options", "-gv", "mouse") or "").strip() == "on", "the mouse is off in the demo's tmux")
    lines = demo.wait_keypad(lambda ls: HINT in ls, "the hint")
    expect(lines[0] == HINT, "the keypad pane's first line: %r" % lines[:2])

    s.keys("F1")
    demo.wait_keypad(lambda ls: WAITING in ls, "the waiting line")
    index, top, active, _ = demo.keypad()
    expect(not active, "keydemo's pane should still be the active one")
    s.click(top + 2, 10)
    deadline = time.monotonic() + 5
    while not demo.keypad()[2] and time.monotonic() < deadline:
        time.sleep(0.05)
    expect(demo.keypad()[2], "a click on the keypad pane did not pick it: %s" % demo.panes())
    s.type("4321")
    s.keys("Enter")
    demo.wait_keypad(lambda ls: any(l.startswith('reply "4321"') for l in ls), "the reply")
    s.wait_for(lambda scr: scr.contains("4321"), what="the password on keydemo's screen")

    s.click(5, 10)   # back to keydemo
    deadline = time.monotonic() + 5
    while demo.keypad()[2] and time.monotonic() < deadline:
        time.sleep(0.05)
    s.keys("F10")
    expect(s.wait_exit(20) == 0, "the demo's exit code %s%s" % (s.exit_code, s._stderr_note()))
    sock = demo.sock
    expect(not pathlib.Path(sock).exists(), "the demo's tmux socket is still there: %s" % sock)
    expect(list(tmpdir.iterdir()) == [], "left behind: %s" % list(tmpdir.iterdir()))


if __name__ == "__main__":
    qlxe2e.main()
