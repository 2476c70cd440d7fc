"""End-to-end harness: runs a program of this project in its own tmux server
and lets a test type keys, click, talk to its serial ports and read its
screen exactly.

How it works:
- Each Session starts a private tmux server (``tmux -L <unique socket>``)
  with one 80 x 25 pane.  The pane runs a small shell wrapper that prints a
  start line, runs the program in the given directory with the given
  environment, then writes the exit status (and whether the tty settings came
  back unchanged) to a file and prints an end line.  The pane stays open
  after that, so the test can look at what the terminal shows.
- The program's screen is read from the screen dump it writes to the file
  named by QLX_VIDEO (4004 bytes: 25 x 80 character / attribute cells, then
  cursor row, cursor column, cursor shown, blink on).
- COM1 (and, on request, COM2) is a pseudo-terminal made with os.openpty():
  the slave's path is given to the program as QLX_COM1 / QLX_COM2, the test
  holds the master side (Pty: write / read with a time limit).
- Keys go in through ``tmux send-keys`` (named keys, literal text, raw hex
  bytes); a click is an SGR mouse report sent as raw bytes.
- Everything a session made (tmux server, ptys, temporary directory) goes away
  in close(), which the runner calls after every test, passed or failed.

A test script::

    import qlxe2e

    def test_something(ctx):
        s = ctx.start("pcdemo")
        s.wait_text("Key")
        s.keys("F1")
        s.wait_for(lambda scr: "3B00" in scr.text(20))
        s.keys("F10")
        assert s.wait_exit() == 0
        s.expect_terminal_restored()

    if __name__ == "__main__":
        qlxe2e.main()

Run as ``python3 test_x.py --bin BUILD/bin`` (ctest does this); prints one
line per test and a last line ``N passed, M failed``; exits 1 on any failure.
``-k WORD`` runs only the tests whose name holds WORD; QLXE2E_KEEP=1 in the
environment keeps the temporary directories for a look afterwards.

The pieces, in short:
- ctx.start(program, args=(), env=None, cwd=None, com1=True, com2=False,
  wirelog=False, stderr_file=True, user=None) -> Session.  com1 / com2: True
  a Pty, False "none", a string passed as it is ("loop://").  env values of
  None unset the variable.  cwd defaults to a fresh directory.  user (a
  name such as "nobody"): the program runs as that user (setpriv, no
  supplementary groups), since root passes every permission check; the
  session's directories and ptys are opened up to it and the working
  directory is given to it.
- Session: screen(), wait_for(pred, timeout, what), wait_text(text, row, col),
  wait_stable(); keys(*tmux_names), type(text), send_bytes(b), click(row,
  col, button); wait_exit() -> code, exit_code, signal(signo), program_pid();
  stderr(), wirelog(); pane_text(), pane_flags(), expect_terminal_restored();
  com1 / com2 (Pty), cwd, tmp, env.
- Screen: text(row[, col, length]), raw(...), char(r, c), attr(r, c),
  attrs(...), find(text), contains(text), cursor, cursor_shown, blink, render().
- Pty: path, write(b), read(timeout, quiet), read_exact(n, timeout),
  read_until(bytes_or_pred, timeout), drain(), received, settings(), close().
- expect(condition, message, screen=None) raises E2EError with the screen.
Wait for the program's first screen before typing: keys typed before it has
taken the terminal meet the shell's line settings instead.
"""

import argparse
import errno
import fcntl
import itertools
import os
import pathlib
import select
import shlex
import shutil
import signal as signal_module
import struct
import subprocess
import sys
import tempfile
import termios
import time
import traceback
import tty

ROWS = 25
COLS = 80
DUMP_SIZE = ROWS * COLS * 2 + 4

_counter = itertools.count()


class E2EError(AssertionError):
    """A failed expectation, with what the screen showed."""


# ---- screen dump ---------------------------------------------------------------


# How the PC draws the bytes below 0x20 (Python's cp437 codec makes them controls).
_CP437_LOW = (" \u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a\u266b\u263c"
              "\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc")


class Screen:
    """One screen dump: cells, cursor and blink switch."""

    def __init__(self, data):
        if len(data) != DUMP_SIZE:
            raise ValueError("screen dump of %d bytes, want %d" % (len(data), DUMP_SIZE))
        self.data = bytes(data)
        tail = self.data[ROWS * COLS * 2:]
        self.cursor_row = tail[0]
        self.cursor_col = tail[1]
        self.cursor_shown = bool(tail[2])
        self.blink = bool(tail[3])

    @property
    def cursor(self):
        """(row, col) of the cursor, 0-based."""
        return (self.cursor_row, self.cursor_col)

    def char(self, row, col):
        """Character byte of a cell (an int)."""
        return self.data[(row * COLS + col) * 2]

    def attr(self, row, col):
        """Attribute byte of a cell (an int)."""
        return self.data[(row * COLS + col) * 2 + 1]

    def raw(self, row, col=0, length=None):
        """Character bytes of `length` cells from (row, col); to the row's end by default."""
        if length is None:
            length = COLS - col
        return bytes(self.char(row, c) for c in range(col, min(COLS, col + length)))

    def attrs(self, row, col=0, length=None):
        """Attribute bytes of `length` cells from (row, col), as a list of ints."""
        if length is None:
            length = COLS - col
        return [self.attr(row, c) for c in range(col, min(COLS, col + length))]

    def text(self, row, col=0, length=None, encoding="cp437"):
        """Text of `length` cells from (row, col) (the rest of the row by
        default), decoded as code page 437 (pass encoding="gb2312" for the
        Chinese build's pairs)."""
        return self.raw(row, col, length).decode(encoding, errors="replace")

    def lines(self, encoding="cp437"):
        return [self.text(r, encoding=encoding) for r in range(ROWS)]

    def find(self, needle, encoding="cp437"):
        """(row, col) of the first occurrence of a text, or None."""
        for r in range(ROWS):
            c = self.text(r, encoding=encoding).find(needle)
            if c >= 0:
                return (r, c)
        return None

    def contains(self, needle, encoding="cp437"):
        return self.find(needle, encoding) is not None

    def render(self):
        """The screen as numbered text rows plus the cursor, for messages."""
        out = ["     " + "".join(str(c // 10) if c % 10 == 0 else " " for c in range(COLS))]
        for r in range(ROWS):
            row = "".join(_CP437_LOW[b] if b < 0x20 else "\u2302" if b == 0x7F else bytes([b]).decode("cp437")
                          for b in self.raw(r))
            out.append("%2d | %s|" % (r, row))
        out.append("cursor %d,%d shown=%d blink=%d" % (self.cursor_row, self.cursor_col,
                                                       self.cursor_shown, self.blink))
        return "\n".join(out)

    def __str__(self):
        return self.render()


# ---- serial peers ----------------------------------------------------------------


class Pty:
    """A pseudo-terminal pair; the program opens `path` (the slave), the test
    holds the master.  The slave is also kept open here (in raw mode), so the
    line stays up between the program's open and close and nothing is echoed
    before the program sets its own modes."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        self.path = os.ttyname(self.slave)
        tty.setraw(self.slave)
        attrs = termios.tcgetattr(self.slave)
        attrs[3] &= ~termios.ECHO
        termios.tcsetattr(self.slave, termios.TCSANOW, attrs)
        flags = fcntl.fcntl(self.master, fcntl.F_GETFL)
        fcntl.fcntl(self.master, fcntl.F_SETFL, flags | os.O_NONBLOCK)
        self.received = bytearray()   # everything the program ever sent here
        self._buffer = bytearray()    # sent but not yet taken by a read

    def write(self, data):
        """Send bytes to the program (as the device on the line would)."""
        if isinstance(data, str):
            data = data.encode("latin-1")
        view = memoryview(data)
        deadline = time.monotonic() + 10
        while view:
            try:
                n = os.write(self.master, view)
                view = view[n:]
            except BlockingIOError:
                if time.monotonic() > deadline:
                    raise E2EError("pty %s: the program does not take its input" % self.path)
                select.select([], [self.master], [], 0.05)

    def _fill(self, wait):
        """Move what the program sent (waiting up to `wait` s for something)
        into the buffer that the read functions take from."""
        if self.master is None:
            raise E2EError("pty closed")
        r, _, _ = select.select([self.master], [], [], max(0.0, wait))
        if not r:
            return 0
        try:
            data = os.read(self.master, 65536)
        except BlockingIOError:
            return 0
        except OSError as e:
            if e.errno == errno.EIO:   # nobody has the slave open
                time.sleep(min(max(wait, 0.0), 0.02))
                return 0
            raise
        self._buffer += data
        self.received += data
        return len(data)

    def _take(self, n):
        data = bytes(self._buffer[:n])
        del self._buffer[:n]
        return data

    def read(self, timeout=1.0, quiet=None):
        """Bytes the program sent, collected for `timeout` seconds.  With
        `quiet`, returns early once that many seconds pass without a new
        byte after the first one."""
        deadline = time.monotonic() + timeout
        last = time.monotonic() if self._buffer else None
        while True:
            now = time.monotonic()
            if now >= deadline:
                break
            if quiet is not None and last is not None and now - last >= quiet:
                break
            wait = deadline - now
            if quiet is not None and last is not None:
                wait = min(wait, quiet - (now - last))
            if self._fill(wait):
                last = time.monotonic()
        return self._take(len(self._buffer))

    def read_exact(self, n, timeout=5.0):
        """Exactly the next `n` bytes (later ones stay for the next read), or
        E2EError naming what did arrive."""
        deadline = time.monotonic() + timeout
        while len(self._buffer) < n and time.monotonic() < deadline:
            self._fill(min(0.05, deadline - time.monotonic()))
        if len(self._buffer) < n:
            raise E2EError("pty %s: wanted %d bytes within %.1fs, got %d: %s"
                           % (self.path, n, timeout, len(self._buffer), bytes(self._buffer).hex(" ")))
        return self._take(n)

    def read_until(self, predicate, timeout=5.0):
        """Read until `predicate` holds.  A bytes object: returns the bytes up to
        and including its first occurrence (the rest stays for the next read).
        A function: called with all bytes waiting; once true, returns them all."""
        deadline = time.monotonic() + timeout
        while True:
            if isinstance(predicate, (bytes, bytearray)):
                at = self._buffer.find(predicate)
                if at >= 0:
                    return self._take(at + len(predicate))
            elif predicate(bytes(self._buffer)):
                return self._take(len(self._buffer))
            if time.monotonic() >= deadline:
                break
            self._fill(min(0.05, deadline - time.monotonic()))
        raise E2EError("pty %s: %s not seen within %.1fs; got %s"
                       % (self.path, predicate if isinstance(predicate, (bytes, bytearray)) else "condition",
                          timeout, bytes(self._buffer).hex(" ")))

    def drain(self):
        """Throw away whatever is waiting."""
        while self._fill(0):
            pass
        self._buffer.clear()

    def settings(self):
        """termios attributes of the line, as the program set them
        [iflag, oflag, cflag, lflag, ispeed, ospeed, cc]."""
        return termios.tcgetattr(self.slave)

    def close(self):
        for fd in (self.master, self.slave):
            if fd is not None:
                try:
                    os.close(fd)
                except OSError:
                    pass
        self.master = self.slave = None

    def hang_up(self):
        """Close both ends, as if the device were unplugged."""
        self.close()


# ---- a program in tmux ------------------------------------------------------------

def _alive(pid):
    """True while `pid` runs (a zombie waiting for its parent counts as gone)."""
    try:
        stat = pathlib.Path("/proc/%d/stat" % pid).read_text()
    except OSError:
        return False
    return stat.rsplit(")", 1)[-1].split()[0] != "Z"


_NAMED_ESC = {"Escape", "Esc", "C-[", "\x1b"}


class Session:
    """A program running in a private tmux server."""

    def __init__(self, bin_dir, program, args=(), env=None, cwd=None, com1=True, com2=False,
                 wirelog=False, stderr_file=True, tmp=None, rows=ROWS, cols=COLS, escape_pause=0.12,
                 user=None):
        self.program = program
        self.tmp = pathlib.Path(tmp or tempfile.mkdtemp(prefix="qlxe2e-"))
        self._own_tmp = tmp is None
        self.socket = "qlxe2e-%d-%d-%s" % (os.getpid(), next(_counter), os.urandom(3).hex())
        self.video = self.tmp / "screen.bin"
        self.status_file = self.tmp / "status"
        self.stderr_path = self.tmp / "stderr.txt" if stderr_file else None
        self.wirelog_path = self.tmp / "wire.log" if wirelog else None
        self.escape_pause = escape_pause
        self.cwd = pathlib.Path(cwd) if cwd else self.tmp / "work"
        self.cwd.mkdir(parents=True, exist_ok=True)
        self.com1 = self.com2 = None
        exe = pathlib.Path(program)
        if not exe.is_absolute() and "/" not in program:
            exe = pathlib.Path(bin_dir) / program
        self.exe = exe.resolve()
        if not self.exe.exists():
            raise E2EError("no program %s" % self.exe)

        environment = {
            "QLX_VIDEO": str(self.video),
            "QLX_COM1": self._wire(com1, 1),
            "QLX_COM2": self._wire(com2, 2),
            "TERM": "tmux-256color",
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
        }
        if self.wirelog_path:
            environment["QLX_WIRELOG"] = str(self.wirelog_path)
        environment.update(env or {})
        self.env = environment

        script = ["#!/bin/sh",
                  "cd %s || exit 99" % shlex.quote(str(self.cwd))]
        for k, v in environment.items():
            if v is None:
                script.append("unset %s" % k)
            else:
                script.append("export %s=%s" % (k, shlex.quote(str(v))))
        prefix = self._run_as(user) if user else []
        command = " ".join(shlex.quote(a) for a in prefix + [str(self.exe)] + [str(a) for a in args])
        if self.stderr_path:
            command += " 2>%s" % shlex.quote(str(self.stderr_path))
        status = shlex.quote(str(self.status_file))
        script += [
            "before=$(stty -g)",
            "echo 'qlxe2e: start %s'" % program,
            command,
            "rc=$?",
            "after=$(stty -g)",
            'if [ "$before" = "$after" ]; then same=1; else same=0; fi',
            "echo \"$rc $same\" > %s.tmp && mv %s.tmp %s" % (status, status, status),
            "echo \"qlxe2e: exit $rc\"",
            "exec sleep 100000",
        ]
        wrapper = self.tmp / "run.sh"
        wrapper.write_text("\n".join(script) + "\n")
        wrapper.chmod(0o755)

        self._tmux_env = {k: v for k, v in os.environ.items() if not k.startswith("TMUX")}
        conf = self.tmp / "tmux.conf"
        conf.write_text("set-option -g status off\nset-option -g default-terminal tmux-256color\n"
                        "set-option -g history-limit 1000\n")
        self._tmux("-f", str(conf), "new-session", "-d", "-x", str(cols), "-y", str(rows),
                   "-s", "qlx", str(wrapper))
        self.pane_pid = int(self._tmux("display-message", "-p", "-t", "qlx", "#{pane_pid}").strip())
        self._closed = False

    def _run_as(self, user):
        """The command prefix that runs the program as `user`, with what it
        needs opened up to that user: the way to the session's directory,
        that directory (for the screen dump), the working directory and the
        ptys."""
        import pwd
        entry = pwd.getpwnam(user)
        for d in [self.tmp] + list(self.tmp.parents):
            if d == pathlib.Path("/"):
                break
            mode = d.stat().st_mode & 0o7777
            if mode & 0o011 != 0o011:
                os.chmod(d, mode | 0o011)
        os.chown(self.tmp, entry.pw_uid, entry.pw_gid)
        os.chown(self.cwd, entry.pw_uid, entry.pw_gid)
        for pty in (self.com1, self.com2):
            if pty:
                os.chmod(pty.path, 0o666)
        return ["setpriv", "--reuid=%d" % entry.pw_uid, "--regid=%d" % entry.pw_gid, "--clear-groups"]

    def _wire(self, wire, n):
        """The QLX_COMn value for a start()'s com1 / com2 argument `wire`:
        True a fresh Pty (kept as self.comN), False or None "none", anything
        else the wire as given."""
        if wire is True:
            pty = Pty()
            setattr(self, "com%d" % n, pty)
            return pty.path
        if wire in (False, None):
            return "none"
        return str(wire)

    def _tmux(self, *args, check=True):
        proc = subprocess.run(["tmux", "-L", self.socket] + list(args), env=self._tmux_env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=30)
        if check and proc.returncode != 0:
            raise E2EError("tmux %s failed: %s" % (" ".join(args), proc.stderr.strip()))
        return proc.stdout

    # ---- screen ----
    def screen(self):
        """The latest screen dump, or None if the program has not shown one yet."""
        try:
            data = self.video.read_bytes()
        except FileNotFoundError:
            return None
        if len(data) != DUMP_SIZE:
            return None
        return Screen(data)

    def wait_for(self, predicate, timeout=10.0, what=None):
        """Poll the screen dump until predicate(screen) is true; returns that
        screen.  On time-out raises E2EError with the last screen and the pane."""
        deadline = time.monotonic() + timeout
        last = None
        while True:
            scr = self.screen()
            if scr is not None:
                last = scr
                try:
                    if predicate(scr):
                        return scr
                except (IndexError, ValueError):
                    pass
            if time.monotonic() >= deadline:
                break
            if self.exited():
                # The program has gone: the screen will not change any more.
                scr = self.screen()
                if scr is not None and predicate(scr):
                    return scr
                last = scr or last
                break
            time.sleep(0.02)
        raise E2EError("%s: not seen within %.1fs: %s\n%s\n-- pane --\n%s%s" % (
            self.program, timeout, what or getattr(predicate, "__name__", "condition"),
            last.render() if last else "(no screen dump yet)", self.pane_text(),
            self._stderr_note()))

    def wait_text(self, text, row=None, col=None, timeout=10.0, encoding="cp437"):
        """Wait until `text` shows (on `row`, at `col` if given); returns the screen."""
        def seen(scr):
            if row is None:
                return scr.contains(text, encoding)
            if col is None:
                return text in scr.text(row, encoding=encoding)
            return scr.text(row, col, len(text.encode(encoding)), encoding=encoding) == text
        where = "" if row is None else " on row %d" % row + ("" if col is None else " col %d" % col)
        return self.wait_for(seen, timeout, "text %r%s" % (text, where))

    def wait_stable(self, quiet=0.3, timeout=10.0):
        """Wait until the dump stops changing for `quiet` seconds; returns it."""
        deadline = time.monotonic() + timeout
        last, since = None, time.monotonic()
        while time.monotonic() < deadline:
            scr = self.screen()
            data = scr.data if scr else None
            if data != last:
                last, since = data, time.monotonic()
            elif data is not None and time.monotonic() - since >= quiet:
                return scr
            time.sleep(0.02)
        raise E2EError("%s: screen never settled within %.1fs" % (self.program, timeout))

    # ---- input ----
    def keys(self, *names):
        """Press keys by tmux name, in order: "a", "Enter", "Escape", "F1",
        "C-a", "M-x", "C-End", "DC", "PageUp", "BTab" ...  After Escape the
        harness waits past the program's escape delay, so it stays a lone Esc."""
        for name in names:
            self._tmux("send-keys", "-t", "qlx", name)
            if name in _NAMED_ESC:
                time.sleep(self.escape_pause)

    def type(self, text):
        """Type literal text (UTF-8 for non-ASCII characters)."""
        if text:
            self._tmux("send-keys", "-t", "qlx", "-l", text)

    def send_bytes(self, data):
        """Send raw bytes to the program's terminal input (tmux send-keys -H).
        Only for bytes below 0x80; type() carries other characters."""
        if isinstance(data, str):
            data = data.encode("latin-1")
        if not data:
            return
        if any(b >= 0x80 for b in data):
            raise ValueError("send_bytes takes bytes below 0x80; use type() for other characters")
        self._tmux("send-keys", "-t", "qlx", "-H", *("%02x" % b for b in data))

    def click(self, row, col, button=0, release=True):
        """A mouse press (and release) at a 0-based text position, as an SGR
        mouse report: button 0 left, 1 middle, 2 right in the report's own
        numbering."""
        press = "\x1b[<%d;%d;%dM" % (button, col + 1, row + 1)
        self.send_bytes(press)
        if release:
            self.send_bytes("\x1b[<%d;%d;%dm" % (button, col + 1, row + 1))

    # ---- process ----
    def program_pid(self):
        """Pid of the program (the wrapper shell's child), or None once it has gone."""
        try:
            children = pathlib.Path("/proc/%d/task/%d/children" % (self.pane_pid, self.pane_pid)).read_text().split()
        except OSError:
            return None
        for pid in children:
            try:
                exe = os.readlink("/proc/%s/exe" % pid)
            except OSError:
                continue
            if os.path.basename(exe) != "sleep":
                return int(pid)
        return None

    def signal(self, signo):
        """Send a signal to the program."""
        pid = self.program_pid()
        if pid is None:
            raise E2EError("%s: not running, cannot signal it" % self.program)
        os.kill(pid, signo)

    def exited(self):
        return self.status_file.exists()

    def _status(self):
        try:
            rc, same = self.status_file.read_text().split()
            return int(rc), same == "1"
        except (OSError, ValueError):
            return None

    def wait_exit(self, timeout=10.0):
        """Wait for the program to end; returns its exit status (128 + n for
        a signal, as the shell reports it)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            st = self._status()
            if st is not None:
                return st[0]
            time.sleep(0.02)
        scr = self.screen()
        raise E2EError("%s: did not exit within %.1fs\n%s\n-- pane --\n%s%s" % (
            self.program, timeout, scr.render() if scr else "(no screen)", self.pane_text(),
            self._stderr_note()))

    @property
    def exit_code(self):
        st = self._status()
        return None if st is None else st[0]

    def stderr(self):
        """What the program wrote to standard error (a str)."""
        if not self.stderr_path:
            return ""
        try:
            return self.stderr_path.read_text(errors="replace")
        except FileNotFoundError:
            return ""

    def _stderr_note(self):
        err = self.stderr()
        return "\n-- stderr --\n" + err if err else ""

    def wirelog(self):
        """Lines of the wire log (needs wirelog=True)."""
        if not self.wirelog_path:
            raise E2EError("session started without wirelog=True")
        try:
            return self.wirelog_path.read_text(errors="replace").splitlines()
        except FileNotFoundError:
            return []

    # ---- the terminal ----
    def pane_text(self):
        """What the tmux pane shows now (plain text, trailing blanks cut)."""
        return self._tmux("capture-pane", "-p", "-t", "qlx", check=False).rstrip("\n") + "\n"

    def pane_flags(self):
        """tmux's view of the terminal modes the program left behind."""
        names = ["alternate_on", "cursor_flag", "keypad_cursor_flag", "keypad_flag",
                 "mouse_any_flag", "mouse_button_flag", "mouse_all_flag", "mouse_standard_flag",
                 "mouse_sgr_flag", "mouse_utf8_flag", "insert_flag", "origin_flag", "wrap_flag"]
        fmt = " ".join("#{%s}" % n for n in names)
        values = self._tmux("display-message", "-p", "-t", "qlx", fmt).split()
        return dict(zip(names, (int(v) if v.isdigit() else 0 for v in values)))

    def expect_terminal_restored(self, timeout=5.0):
        """After the program ended: the pane is back on the normal screen with
        the wrapper's lines visible, the cursor shown, mouse reporting and
        application keypad off, and the tty settings as before."""
        self.wait_exit(timeout)
        deadline = time.monotonic() + timeout
        problems = []
        while True:
            problems = []
            flags = self.pane_flags()
            text = self.pane_text()
            if flags.get("alternate_on"):
                problems.append("still on the alternate screen")
            if not flags.get("cursor_flag"):
                problems.append("cursor left hidden")
            for f in ("mouse_any_flag", "mouse_button_flag", "mouse_all_flag",
                      "mouse_standard_flag", "mouse_sgr_flag", "keypad_cursor_flag"):
                if flags.get(f):
                    problems.append("%s left on" % f)
            if "qlxe2e: start %s" % self.program not in text:
                problems.append("the shell's output before the program is not visible")
            if "qlxe2e: exit" not in text:
                problems.append("the shell's output after the program is not visible")
            st = self._status()
            if st is not None and not st[1]:
                problems.append("tty settings (stty -g) differ from before the program")
            if not problems or time.monotonic() >= deadline:
                break
            time.sleep(0.05)
        if problems:
            raise E2EError("%s: terminal not given back: %s\n-- pane --\n%s\n-- flags --\n%s"
                           % (self.program, "; ".join(problems), text, flags))

    # ---- cleanup ----
    def close(self):
        if getattr(self, "_closed", True):
            return
        self._closed = True
        pid = self.program_pid()
        self._tmux("kill-server", check=False)
        # tmux may leave its socket file behind; it is ours alone.
        sock = pathlib.Path(os.environ.get("TMUX_TMPDIR", "/tmp")) / ("tmux-%d" % os.getuid()) / self.socket
        try:
            sock.unlink()
        except OSError:
            pass
        if pid:
            # tmux hangs the pane up; make sure nothing outlives the test.
            deadline = time.monotonic() + 3
            while time.monotonic() < deadline and _alive(pid):
                time.sleep(0.02)
            try:
                os.kill(pid, signal_module.SIGKILL)
            except OSError:
                pass
        for pty in (self.com1, self.com2):
            if pty:
                pty.close()
        if self._own_tmp and not os.environ.get("QLXE2E_KEEP"):
            shutil.rmtree(self.tmp, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


# ---- the runner -----------------------------------------------------------------


class Context:
    """What a test function gets: the bin folder, a temporary directory of its
    own, and start() for sessions that are closed after the test."""

    def __init__(self, bin_dir, name):
        self.bin = pathlib.Path(bin_dir).resolve()
        self.name = name
        self.tmp = pathlib.Path(tempfile.mkdtemp(prefix="qlxe2e-%s-" % name))
        self._sessions = []
        self._ptys = []

    def start(self, program, **kwargs):
        """Start `program` (a name in the bin folder, or a path); keyword
        arguments as Session: args, env, cwd, com1, com2, wirelog, stderr_file."""
        n = len(self._sessions)
        kwargs.setdefault("tmp", self.tmp / ("s%d" % n))
        pathlib.Path(kwargs["tmp"]).mkdir(parents=True, exist_ok=True)
        s = Session(self.bin, program, **kwargs)
        self._sessions.append(s)
        return s

    def pty(self):
        """A spare pseudo-terminal pair (closed after the test)."""
        p = Pty()
        self._ptys.append(p)
        return p

    def close(self):
        for s in self._sessions:
            try:
                s.close()
            except Exception:  # cleanup must go on
                traceback.print_exc()
        for p in self._ptys:
            p.close()
        if not os.environ.get("QLXE2E_KEEP"):
            shutil.rmtree(self.tmp, ignore_errors=True)


def key_file(records):
    """A qlxtest hot key file: ten records of key code, length, 1024 data bytes."""
    data = bytearray()
    for i in range(10):
        code, payload = records.get(i, (0, b""))
        data += struct.pack("<Hh", code, len(payload)) + payload.ljust(1024, b"\0")
    return bytes(data)


def expect(condition, message, screen=None):
    """assert with a readable message (and the screen, if given)."""
    if not condition:
        raise E2EError(message + ("\n" + screen.render() if screen is not None else ""))


def main(tests=None):
    """Run the test_* functions of the calling script (or `tests`), each
    with a fresh Context; print one line per test and 'N passed, M failed'."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True, help="folder with the built programs")
    parser.add_argument("-k", default=None, help="run only tests whose name contains this")
    opts = parser.parse_args()
    if shutil.which("tmux") is None:
        print("tmux is not installed")
        print("0 passed, 1 failed")
        sys.exit(1)
    if tests is None:
        module = sys.modules["__main__"]
        tests = [getattr(module, n) for n in dir(module)
                 if n.startswith("test_") and callable(getattr(module, n))]
        tests.sort(key=lambda f: f.__code__.co_firstlineno)
    if opts.k:
        tests = [t for t in tests if opts.k in t.__name__]
    passed = failed = 0
    for test in tests:
        ctx = Context(opts.bin, test.__name__)
        started = time.monotonic()
        try:
            test(ctx)
        except Exception as e:  # report every kind of failure and go on
            failed += 1
            print("FAIL %s (%.1fs)" % (test.__name__, time.monotonic() - started))
            if isinstance(e, E2EError):
                print("  " + str(e).replace("\n", "\n  "))
            else:
                traceback.print_exc(file=sys.stdout)
        else:
            passed += 1
            print("ok   %s (%.1fs)" % (test.__name__, time.monotonic() - started))
        finally:
            ctx.close()
        sys.stdout.flush()
    print("%d passed, %d failed" % (passed, failed))
    sys.exit(1 if failed or not tests else 0)
