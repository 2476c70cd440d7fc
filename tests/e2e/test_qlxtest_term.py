"""qlxtest's test screen in tmux with a pseudo-terminal as COM1: typed keys
shown by name and colour and sent, received bytes in yellow, the keys the
screen ignores, Alt-C, Alt-M and a click on the bar titles leaving it, bytes
received meanwhile shown first on the next visit, a hot key from a prepared
key file, the key file made at start-up, and the Chinese build."""

import struct
import time

import qlxe2e
from qlxe2e import expect, key_file

AREA_ROW, AREA_COL = 3, 1      # screen position of the test area's first cell
HELP_ROW = 24
HEX, TYPED, FUNC, CONTROL, HOTKEY, RECEIVED = 0x06, 0x0A, 0x0C, 0x0D, 0x0B, 0x0E


def cell(scr, index):
    """(upper text, lower bytes, upper attrs, lower attrs) of cell `index`."""
    pair, i = divmod(index, 26)
    row, col = AREA_ROW + 2 * pair, AREA_COL + 3 * i
    return (scr.text(row, col, 3), scr.raw(row + 1, col, 3),
            set(scr.attrs(row, col, 3)), set(scr.attrs(row + 1, col, 3)))


def expect_cell(scr, index, upper, lower, colour):
    got = cell(scr, index)
    if isinstance(lower, str):
        lower = lower.encode("latin-1")
    expect(got[0] == upper and got[1] == lower and got[2] == {HEX} and got[3] == {colour},
           "cell %d: want %r over %r in %02X, got %r" % (index, upper, lower, colour, got), scr)


def cell_is(scr, index, upper, lower, colour):
    got = cell(scr, index)
    if isinstance(lower, str):
        lower = lower.encode("latin-1")
    return got[0] == upper and got[1] == lower and got[3] == {colour}


def on_test_screen(scr, help_text="(ALT-C) Clear (ALT-M) Menu", encoding="cp437"):
    return (scr.char(2, 0) == 0xC9 and scr.char(23, 79) == 0xBC
            and scr.text(HELP_ROW, 0, len(help_text.encode(encoding)), encoding) == help_text)


def cursor_on(scr, index):
    pair, i = divmod(index, 26)
    row, col = AREA_ROW + 2 * pair, AREA_COL + 3 * i
    return all(a & 0xF0 == 0x70 for a in scr.attrs(row, col, 3) + scr.attrs(row + 1, col, 3))


def start(ctx, program="qlxtest", **kwargs):
    s = ctx.start(program, **kwargs)
    s.wait_for(lambda scr: scr.attr(0, 0) == 0x3E and scr.attr(1, 0) == 0xF1, what="the menu bar")
    return s


def leave(s):
    """Alt-X and Y: the program ends with 0 and no sanitizer's report."""
    s.keys("M-x")
    s.wait_for(lambda scr: scr.contains("(Y/N)"), what="the exit box")
    s.type("y")
    expect(s.wait_exit(20) == 0, "exit code %s%s" % (s.exit_code, s._stderr_note()))
    expect("Sanitizer" not in s.stderr(), "sanitizer report:\n" + s.stderr())


def enter_test(s, **kwargs):
    """From the bar (whose first reading starts at " Test "), Enter opens the test screen."""
    s.keys("Enter")
    return s.wait_for(lambda scr: on_test_screen(scr, **kwargs) and cursor_on(scr, 0),
                      what="the test screen")


def test_typed_keys_are_shown_by_name_and_sent(ctx):
    s = start(ctx)
    enter_test(s)
    s.type("A")
    s.keys("Enter", "F1", "C-a", "M-a")
    scr = s.wait_for(lambda scr: cursor_on(scr, 5), what="five typed keys")
    expect_cell(scr, 0, "41 ", " A ", TYPED)
    expect_cell(scr, 1, "0D ", "CR ", FUNC)
    expect_cell(scr, 2, "3B ", "F1 ", FUNC)
    expect_cell(scr, 3, "01 ", "Soh", CONTROL)
    expect_cell(scr, 4, "1E ", "RS ", CONTROL)
    expect(not scr.cursor_shown, "the text cursor should be hidden", scr)
    got = s.com1.read_until(lambda b: len(b) >= 5)
    expect(got == bytes([0x41, 0x0D, 0x3B, 0x01, 0x1E]), "sent %s" % got.hex(" "))


def test_received_bytes_show_in_yellow(ctx):
    s = start(ctx)
    enter_test(s)
    s.com1.write(b"\x0d\xb0")
    scr = s.wait_for(lambda scr: cursor_on(scr, 2), what="two received bytes")
    expect_cell(scr, 0, "0D ", "CR ", RECEIVED)
    expect_cell(scr, 1, "B0 ", b" \xb0 ", RECEIVED)
    expect(s.com1.read(0.3) == b"", "received bytes must not be echoed")


def test_ctrl_end_and_ctrl_backspace_are_neither_sent_nor_shown(ctx):
    s = start(ctx)
    enter_test(s)
    s.keys("C-End")
    s.send_bytes(b"\x08")          # Ctrl-Backspace
    s.type("B")
    scr = s.wait_for(lambda scr: cursor_on(scr, 1), what="B after the ignored keys")
    expect_cell(scr, 0, "42 ", " B ", TYPED)
    expect(cell(scr, 1)[0] == "   ", "nothing should follow B", scr)
    got = s.com1.read(1.0, quiet=0.5)
    expect(got == b"B", "sent %s" % got.hex(" "))


def test_alt_c_clears_the_window(ctx):
    s = start(ctx)
    enter_test(s)
    s.type("xyz")
    s.wait_for(lambda scr: cursor_on(scr, 3), what="three typed keys")
    s.keys("M-c")
    scr = s.wait_for(lambda scr: cursor_on(scr, 0), what="the cursor back on the first cell")
    for row in range(3, 23):
        expect(scr.text(row, 1, 78) == " " * 78, "row %d not blank" % row, scr)
    expect(on_test_screen(scr), "Alt-C should stay on the test screen", scr)


def test_alt_m_leaves_and_bytes_received_meanwhile_show_first(ctx):
    s = start(ctx)
    enter_test(s)
    s.type("q")
    s.wait_for(lambda scr: cursor_on(scr, 1), what="q")
    s.keys("M-m")
    s.wait_text("Welcome to Brambleline!", row=HELP_ROW, col=0)
    scr = s.screen()
    expect(scr.char(2, 0) == 0xB2, "the test window should be gone", scr)
    s.com1.write(b"R\x0d")
    time.sleep(0.3)
    s.keys("Enter")
    scr = s.wait_for(lambda scr: on_test_screen(scr) and cursor_on(scr, 2),
                     what="the bytes received at the menu")
    expect_cell(scr, 0, "52 ", " R ", RECEIVED)
    expect_cell(scr, 1, "0D ", "CR ", RECEIVED)


def test_click_on_the_bar_titles_leaves_but_not_beside_them(ctx):
    s = start(ctx)
    enter_test(s)
    s.click(1, 31)
    s.click(5, 10)
    s.type("k")                    # still on the test screen: k is shown
    scr = s.wait_for(lambda scr: cursor_on(scr, 1), what="k after the clicks beside the titles")
    expect(on_test_screen(scr), "a click at column 31 must not leave", scr)
    expect_cell(scr, 0, "6B ", " k ", TYPED)
    s.click(1, 30)
    s.wait_text("Welcome to Brambleline!", row=HELP_ROW, col=0)


def test_alt_x_declined_goes_on_where_it_was(ctx):
    s = start(ctx)
    enter_test(s)
    s.type("ab")
    before = s.wait_for(lambda scr: cursor_on(scr, 2), what="ab")
    s.keys("M-x")
    s.wait_text("Sure Exit (Y/N) ?")
    s.type("n")
    scr = s.wait_for(lambda scr: not scr.contains("Sure Exit") and cursor_on(scr, 2), what="the box closed")
    expect(scr.data[:4000] == before.data[:4000], "the test screen changed under the box", scr)
    s.type("c")
    s.wait_for(lambda scr: cursor_on(scr, 3), what="c after the box")
    s.keys("M-x")
    s.wait_text("Sure Exit (Y/N) ?")
    s.type("y")
    expect(s.wait_exit() == 0, "exit code")
    s.expect_terminal_restored()


def test_hot_key_from_the_key_file_sends_its_bytes(ctx):
    work = ctx.tmp / "work"
    work.mkdir()
    # F5 without data in entry 1 is passed over; entry 3 has the data
    (work / "QLXTEST.KEY").write_bytes(key_file({1: (0x3F00, b""), 3: (0x3F00, b"HI\x0d")}))
    s = start(ctx, cwd=work)
    enter_test(s)
    s.keys("F5")
    scr = s.wait_for(lambda scr: cell_is(scr, 2, "0D ", "CR ", HOTKEY), what="the hot key's bytes")
    expect_cell(scr, 0, "48 ", " H ", HOTKEY)
    expect_cell(scr, 1, "49 ", " I ", HOTKEY)
    got = s.com1.read(1.0, quiet=0.5)
    expect(got == b"HI\x0d", "sent %s instead of the hot key's bytes" % got.hex(" "))
    s.keys("F6")                   # not a hot key: its own byte
    scr = s.wait_for(lambda scr: cell_is(scr, 3, "40 ", "F6 ", FUNC), what="F6 as a typed key")
    expect(s.com1.read_exact(1) == b"\x40", "F6 sends 0x40")


def shown_cells(scr, n, colour):
    """The hex values of the first n cells, or None if one of them is not
    drawn in `colour`."""
    out = []
    for i in range(n):
        upper, _, _, lower_attrs = cell(scr, i)
        if lower_attrs != {colour} or upper[2] != " ":
            return None
        out.append(int(upper[:2], 16))
    return out


def test_hot_key_of_1024_bytes_sends_and_shows_them_all(ctx):
    work = ctx.tmp / "work"
    work.mkdir()
    payload = bytes(i % 251 for i in range(1024))
    (work / "QLXTEST.KEY").write_bytes(key_file({0: (0x6700, payload)}))
    s = start(ctx, cwd=work)
    enter_test(s)
    s.keys("C-F10")
    got = s.com1.read_until(lambda b: len(b) >= 1024, timeout=15)
    expect(got == payload, "sent %d bytes, not the hot key's 1024 in order" % len(got))
    # 30 pair scrolls: bytes 780..1023 stay, nine pairs and ten cells of the last
    scr = s.wait_for(lambda scr: shown_cells(scr, 244, HOTKEY) == list(payload[780:]),
                     what="the last 244 bytes of the hot key")
    expect(cell(scr, 244)[0] == "   " and not cursor_on(scr, 244),
           "after a hot key the next cell is blank and not highlighted", scr)
    expect(s.com1.read(0.5, quiet=0.3) == b"", "nothing beyond the hot key's bytes")
    s.type("z")
    scr = s.wait_for(lambda scr: cursor_on(scr, 245), what="z after the hot key")
    expect_cell(scr, 244, "7A ", " z ", TYPED)


def test_bytes_beyond_the_queue_sent_at_the_menu_are_dropped(ctx):
    s = start(ctx, wirelog=True)
    stream = bytes(i % 251 for i in range(1100))
    s.com1.write(stream)

    def taken():
        n = 0
        for line in s.wirelog():
            f = line.split("  ")[0].split()
            if len(f) > 3 and f[2] == "COM1" and f[3] == "rx":
                n += len(f) - 4
        return n
    deadline = time.monotonic() + 15
    while taken() < len(stream) and time.monotonic() < deadline:
        time.sleep(0.05)
    expect(taken() == len(stream), "the program took %d of %d bytes off the wire" % (taken(), len(stream)))
    time.sleep(len(stream) / 960 + 2.0)   # the UART hands them over at line speed
    s.keys("Enter")
    # the queue held the first 1024: 30 pair scrolls leave bytes 780..1023
    scr = s.wait_for(lambda scr: on_test_screen(scr) and cursor_on(scr, 244)
                     and shown_cells(scr, 244, RECEIVED) == list(stream[780:1024]),
                     what="the 1024 bytes the queue held")
    scr = s.wait_stable(quiet=0.5)
    expect(cursor_on(scr, 244) and cell(scr, 244)[0] == "   ", "more than 1024 bytes were shown", scr)


def test_refused_key_file_at_start_is_reported_and_left_alone(ctx):
    work = ctx.tmp / "work"
    work.mkdir()
    bad = bytearray(key_file({2: (0x3F00, b"XY")}))
    bad[2 * 1028 + 2:2 * 1028 + 4] = struct.pack("<H", 1025)   # a length beyond the buffer
    (work / "QLXTEST.KEY").write_bytes(bytes(bad))
    s = ctx.start("qlxtest", cwd=work)
    scr = s.wait_text("Open hot key file Error!")
    r, c = scr.find("Open hot key file Error!")
    expect(scr.attr(r, c) == 0x40, "error box interior attribute", scr)
    s.keys("Escape")
    s.wait_for(lambda scr: scr.attr(1, 0) == 0xF1 and not scr.contains("Error"), what="the menu bar")
    expect((work / "QLXTEST.KEY").read_bytes() == bytes(bad), "the refused file must stay as it was")
    enter_test(s)
    s.keys("F5")                   # the table stayed empty: F5 is an ordinary key
    s.wait_for(lambda scr: cell_is(scr, 0, "3F ", "F5 ", FUNC), what="F5 as a typed key")
    expect(s.com1.read_exact(1) == b"\x3f", "F5 sends its own byte")


def test_missing_key_file_is_created_empty(ctx):
    s = start(ctx)
    path = s.cwd / "QLXTEST.KEY"
    deadline = time.monotonic() + 5
    while not path.exists() and time.monotonic() < deadline:
        time.sleep(0.05)
    expect(path.exists() and path.read_bytes() == bytes(10280), "QLXTEST.KEY should be 10280 zero bytes")
    scr = s.screen()
    expect(scr.text(HELP_ROW, 54, 11) == "QLXTEST.KEY", "file name on the help line", scr)


def test_chinese_build_has_the_same_test_screen(ctx):
    s = start(ctx, "qlxtest-cn")
    help_cn = "(ALT-C) \u6e05\u9664 (ALT-M) \u83dc\u5355"
    enter_test(s, help_text=help_cn, encoding="gb2312")
    scr = s.screen()
    expect(scr.attr(1, 36) == 0x1E and scr.attr(1, 35) != 0x1E and b"COM1" in scr.raw(1, 36),
           "settings summary from column 36", scr)
    # One after the other: a key typed and a byte received at the same moment
    # may show in either order.
    s.type("A")
    expect(s.com1.read_exact(1) == b"A", "A sent")
    s.wait_for(lambda scr: cursor_on(scr, 1), what="the typed byte")
    s.com1.write(b"\xb0")
    scr = s.wait_for(lambda scr: cursor_on(scr, 2), what="the received byte")
    expect_cell(scr, 0, "41 ", " A ", TYPED)
    expect_cell(scr, 1, "B0 ", b" \xb0 ", RECEIVED)
    s.keys("M-m")
    s.wait_for(lambda scr: scr.text(HELP_ROW, 0, 23) == "Welcome to Brambleline!", what="the menu")


if __name__ == "__main__":
    qlxe2e.main()
