"""A flood into qlxtest's test screen at a line's full pace, checked byte for
byte on the screen dump; shared by the end-to-end test and the benchmark
(bench/rate_flood).

- Feeder: writes a stream into a pseudo-terminal master on a fixed schedule
  (no drift) at `rate` bytes a second, `chunk` bytes a write.
- Watcher: reads the screen dump again and again on a thread of its own;
  every dump's received cells (the hex lines) must be one unbroken piece of
  the stream at or after the previous piece, and the pieces must join up
  (a byte lost anywhere breaks the piece around it: the stream is random
  enough that a piece of 8 bytes or more has one place in it).  The screen
  drops whole pairs of rows as it scrolls, so every piece starts at a
  multiple of 26 in the stream; one that does not follows bytes lost or
  doubled, even where no dump happened to show them (a stretch between two
  dumps the reader did not see is only counted, not taken as a fault).
"""

import os
import random
import threading
import time

import byte_area
from byte_area import AREA_ROW, AREA_COL, PAIRS, CELLS  # noqa: F401


def make_stream(n, seed=115200):
    rnd = random.Random(seed)
    return bytes(rnd.randint(0, 255) for _ in range(n))


def shown_bytes(scr):
    """The bytes of the test area's cells, in order, up to the first cell
    without a value."""
    return byte_area.area_bytes(scr.text)


class Feeder(threading.Thread):
    def __init__(self, fd, stream, rate, chunk=12):
        super().__init__(daemon=True)
        self.fd, self.stream, self.rate, self.chunk = fd, stream, rate, chunk
        self.sent = 0
        self.error = None
        self.started = None

    def run(self):
        self.started = time.monotonic()
        due = 0
        while self.sent < len(self.stream) and self.error is None:
            if self.sent >= due:
                due = min(len(self.stream), due + self.chunk)
                delay = self.started + due / self.rate - time.monotonic()
                if delay > 0:
                    time.sleep(delay)
            try:
                self.sent += os.write(self.fd, self.stream[self.sent:due])
            except BlockingIOError:
                time.sleep(0.001)
            except OSError as e:
                self.error = e


class Watcher(threading.Thread):
    def __init__(self, session, stream):
        super().__init__(daemon=True)
        self.session, self.stream = session, stream
        self.verified_end = 0     # bytes 0 .. verified_end-1 seen in order
        self.unseen = []          # (from, to): stretches no dump showed
        self.breaks = []
        self.last_start = 0
        self.dumps = 0
        self.stop = threading.Event()

    def add(self, piece):
        if len(piece) < 8:
            return
        self.dumps += 1
        at = self.stream.find(piece, max(0, self.last_start))
        if at < 0:
            if len(self.breaks) < 5:
                self.breaks.append("a screen of %d bytes is not one piece of the stream after byte %d"
                                   % (len(piece), self.verified_end))
            return
        if at % CELLS != 0:
            if len(self.breaks) < 5:
                self.breaks.append("a screen starts at byte %d of the stream, not at a row's first cell: "
                                   "bytes lost or doubled before it" % at)
            return
        self.last_start = at
        if at > self.verified_end:
            self.unseen.append((self.verified_end, at))
        self.verified_end = max(self.verified_end, at + len(piece))

    def run(self):
        last = None
        while not self.stop.is_set():
            scr = self.session.screen()
            if scr is not None:
                piece = shown_bytes(scr)
                if piece != last:
                    last = piece
                    self.add(piece)
            time.sleep(0.002)
