"""qlxtest shows every byte of a flood, in order, on its terminal.

The program's terminal is a pseudo-terminal read here and kept as a screen
by a terminal emulator (pyte), so every frame the program writes is seen,
not only those the screen dump keeps (it is replaced at most ten times a
second).  After each frame of terminal output the received bytes on the
test area (the hex lines, in order) must be one unbroken piece of the sent
stream, each piece at or after the one before, and together they must
cover the stream from its first byte to its last.

The flood at 115200 baud needs the rate slots (`Rates=` in QLXTest.ini with
`BaudRate=0`): a build without them (no `--rates` in its --help) skips that
case and says so.
"""
import os
import pty
import select
import struct
import subprocess
import tempfile
import threading
import time
import fcntl
import termios

import qlxe2e
import byte_area
from byte_area import AREA_ROW, AREA_COL, PAIRS, CELLS  # noqa: F401


def load_pyte():
    pyte = byte_area.load_pyte()
    if pyte is None:
        raise ImportError("pyte (Debian's python3-pyte) is needed to read the program's terminal")
    return pyte


class Terminal:
    """qlxtest on a pseudo-terminal whose output is fed to an emulated screen."""

    def __init__(self, bin_dir, work, com1):
        self.screen, self.stream = byte_area.ncurses_screen(load_pyte())
        env = dict(os.environ, QLX_COM1=com1, QLX_COM2="none", TERM="tmux-256color", LANG="C.UTF-8",
                   LC_ALL="C.UTF-8")
        for k in ("QLX_VIDEO", "QLX_WIRELOG", "TMUX"):
            env.pop(k, None)
        exe = os.path.join(os.path.abspath(bin_dir), "qlxtest")
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(work)
            try:
                os.execve(exe, [exe], env)
            finally:
                os._exit(127)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.lock = threading.Lock()
        self.on_output = None
        self.stop = False
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while not self.stop:
            try:
                r, _, _ = select.select([self.fd], [], [], 0.2)
                data = os.read(self.fd, 65536) if r else b""
            except OSError:
                return
            if r and not data:
                return
            if not data:
                continue
            with self.lock:
                try:
                    self.stream.feed(data)
                except (TypeError, ValueError, KeyError, IndexError):
                    pass  # a sequence the emulator does not know
                # A frame may come in more than one read: the screen is
                # looked at once the output pauses (frames are a frame
                # interval apart), never half-way through a frame.
                r, _, _ = select.select([self.fd], [], [], 0.003)
                if not r and self.on_output:
                    self.on_output(self)

    def text(self, row, col, n):
        return self.screen.display[row][col:col + n]

    def wait_text(self, text, timeout=10.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self.lock:
                if any(text in row for row in self.screen.display):
                    return
            time.sleep(0.05)
        raise qlxe2e.E2EError("%r not on the terminal" % text)

    def shown_bytes(self):
        def text(row, col, n):
            line = self.screen.buffer[row]
            return "".join(line[c].data for c in range(col, col + n))
        return byte_area.area_bytes(text)

    def close(self):
        self.stop = True
        try:
            os.kill(self.pid, 15)
            os.waitpid(self.pid, 0)
        except (OSError, ChildProcessError):
            pass
        os.close(self.fd)


class Order:
    """Pieces of the stream seen in order; verified_end: bytes 0 .. n-1 seen."""

    def __init__(self, stream):
        self.stream, self.verified_end, self.last_start, self.breaks = stream, 0, 0, []

    def add(self, piece):
        if len(piece) < 8 and not (self.verified_end < len(piece) and self.stream.startswith(piece)):
            return
        at = self.stream.find(piece, max(0, self.last_start - 1))
        if at < 0:
            self.breaks.append("%d bytes on the screen are no piece of the stream after byte %d"
                               % (len(piece), self.verified_end))
            return
        if at > self.verified_end:
            self.breaks.append("bytes %d to %d never shown" % (self.verified_end, at))
        self.last_start = at
        self.verified_end = max(self.verified_end, at + len(piece))


def has_rate_slots(bin_dir):
    out = subprocess.run([os.path.join(bin_dir, "qlxtest"), "--help"], capture_output=True, text=True)
    return "--rates" in out.stdout + out.stderr


def flood(ctx, rate, chunk, seconds):
    per_second = rate // 10
    if os.environ.get("QLX_SANITIZED"):
        per_second = min(per_second, 960)  # a sanitizer's build is too slow for the full pace
    work = tempfile.mkdtemp(prefix="qlx-flood-e2e-")
    if rate != 9600:
        with open(os.path.join(work, "QLXTest.ini"), "w") as f:
            f.write("[ComSets]\nComPort=0\nBaudRate=0\nDataBits=0\nParityBits=0\nRates=%d,57600,38400,19200\n"
                    % rate)
    com1 = qlxe2e.Pty()
    term = Terminal(str(ctx.bin), work, com1.path)
    try:
        term.wait_text("Test   File")
        os.write(term.fd, b"\r")
        term.wait_text("(ALT-C) Clear")
        term.wait_text("Rate:%d" % rate)
        stream = byte_area.make_stream(int(per_second * seconds), seed=rate + chunk)
        order = Order(stream)
        term.on_output = lambda t: order.add(t.shown_bytes())
        start, sent = time.monotonic(), 0
        while sent < len(stream):
            due = min(len(stream), (int((time.monotonic() - start) * per_second) // chunk + 1) * chunk)
            if due > sent:
                try:
                    sent += os.write(com1.master, stream[sent:due])
                except BlockingIOError:
                    pass
            time.sleep(min(0.002, chunk / per_second))
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            with term.lock:
                if order.verified_end >= len(stream) or order.breaks:
                    break
            time.sleep(0.05)
        with term.lock:
            if order.breaks or order.verified_end < len(stream):
                raise qlxe2e.E2EError("%d baud, %d-byte writes: %d of %d bytes seen in order; %s"
                                      % (rate, chunk, order.verified_end, len(stream), "; ".join(order.breaks[:3])))
    finally:
        term.close()
        com1.close()


def test_every_byte_of_a_9600_flood_shows_in_order(ctx):
    for chunk in (1, 16):
        flood(ctx, 9600, chunk, 4)


def test_every_byte_of_a_115200_flood_shows_in_order(ctx):
    if not has_rate_slots(str(ctx.bin)):
        print("     (skipped: this build has no rate slots; the 115200 flood needs Rates= in QLXTest.ini)")
        return
    for chunk in (16, 64):
        flood(ctx, 115200, chunk, 6)


if __name__ == "__main__":
    qlxe2e.main()
