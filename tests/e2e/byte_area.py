"""qlxtest's test area as a reader sees it, for the floods of the e2e tests
and the benchmarks: where the byte cells stand, the received bytes read
back from their hex lines, the text stream a flood sends, and a terminal
emulator (pyte) that knows the scroll-up sequence ncurses uses, for reading
the program's own terminal."""
import random
import sys

# The test window's interior: 10 pairs of rows (hex over name), 26 cells of
# three columns each, from screen row 3, column 1.
AREA_ROW, AREA_COL, PAIRS, CELLS = 3, 1, 10, 26


def area_bytes(text):
    """The received bytes of the test area, in order, up to the first cell
    without a value; `text(row, col, n)` reads n screen columns."""
    out = bytearray()
    for pair in range(PAIRS):
        row = AREA_ROW + 2 * pair
        for i in range(CELLS):
            hx = text(row, AREA_COL + 3 * i, 3)
            if len(hx) != 3 or hx[2] != " ":
                return bytes(out)
            try:
                out.append(int(hx[:2], 16))
            except ValueError:
                return bytes(out)
    return bytes(out)


def make_stream(n, seed=9600):
    """Printable text with line ends, so terminals take it as ordinary traffic;
    random enough that a piece of 8 bytes or more has one place in it."""
    rnd = random.Random(seed)
    out = bytearray()
    while len(out) < n:
        line = bytes(rnd.randint(0x21, 0x7E) for _ in range(rnd.randint(20, 90)))
        out += line + b"\r\n"
    return bytes(out[:n])


def load_pyte():
    """The pyte module, or None where it is not installed."""
    try:
        import pyte
    except ImportError:
        # Debian's python3-pyte, when another interpreter runs.
        sys.path.append("/usr/lib/python3/dist-packages")
        try:
            import pyte
        except ImportError:
            return None
    return pyte


def ncurses_screen(pyte, lines=25, cols=80):
    """A pyte screen and byte stream that also take CSI n S (scroll up),
    which ncurses sends to scroll a region."""

    class Screen(pyte.Screen):
        def scroll_up(self, count=None, *args, **kwargs):
            top, bottom = self.margins or (0, self.lines - 1)
            y, x = self.cursor.y, self.cursor.x
            for _ in range(max(1, count or 1)):
                self.cursor.y = bottom
                self.index()
            self.cursor.y, self.cursor.x = y, x

    class Stream(pyte.ByteStream):
        csi = dict(pyte.ByteStream.csi, S="scroll_up")

    screen = Screen(cols, lines)
    return screen, Stream(screen)
