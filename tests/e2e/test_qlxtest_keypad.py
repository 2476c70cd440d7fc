"""qlxtest's keypad Enter and keypad slash in tmux with a pseudo-terminal as
COM1, in both builds.  The program switches the terminal to its application
keypad, so tmux sends the keypad keys as ESC O M and ESC O o, apart from the
main Enter (CR) and slash.  On the test screen keypad Enter is the key
0x000D (shown as CR in the control-character colour, sent as 0x0D) and
keypad slash 0x002F; hot keys bound to those codes fire on the keypad keys
alone; the key capture stores them so; the menus and dialogs take keypad
Enter as Enter."""

import qlxe2e
from qlxe2e import expect, key_file

AREA_ROW, AREA_COL = 3, 1          # the test area's first cell on the screen
HELP_ROW = 24
INFO_ROW = 3                       # the hot key editor's info line
RECORD = 1028
HEX, TYPED, FUNC, CONTROL, HOTKEY = 0x06, 0x0A, 0x0C, 0x0D, 0x0B


class Build:
    def __init__(self, program, test_help, encoding, name_col):
        self.program = program
        self.test_help = test_help
        self.encoding = encoding
        self.name_col = name_col   # screen column of the key name on the info line


BUILDS = [
    Build("qlxtest", "(ALT-C) Clear (ALT-M) Menu", "cp437", 21),
    Build("qlxtest-cn", "(ALT-C) \u6e05\u9664 (ALT-M) \u83dc\u5355", "gb2312", 19),
]


def cell(scr, index):
    """(upper text, lower bytes, lower attrs) of test screen cell `index`."""
    pair, i = divmod(index, 26)
    row, col = AREA_ROW + 2 * pair, AREA_COL + 3 * i
    return scr.text(row, col, 3), scr.raw(row + 1, col, 3), set(scr.attrs(row + 1, col, 3))


def cursor_on(scr, index):
    pair, i = divmod(index, 26)
    row, col = AREA_ROW + 2 * pair, AREA_COL + 3 * i
    return all(a & 0xF0 == 0x70 for a in scr.attrs(row, col, 3) + scr.attrs(row + 1, col, 3))


def expect_cells(scr, want):
    for index, (upper, lower, colour) in enumerate(want):
        got = cell(scr, index)
        expect(got == (upper, lower, {colour}), "cell %d: want %r over %r in %02X, got %r"
               % (index, upper, lower, colour, got), scr)


def start(ctx, build, **kwargs):
    s = ctx.start(build.program, **kwargs)
    s.wait_for(lambda scr: scr.attr(0, 0) == 0x3E and scr.attr(1, 0) == 0xF1, what="the menu bar")
    expect(s.pane_flags().get("keypad_flag"), "application keypad off: %s" % s.pane_flags())
    return s


def on_test_screen(scr, build):
    text = build.test_help
    return (scr.char(2, 0) == 0xC9 and scr.char(23, 79) == 0xBC
            and scr.text(HELP_ROW, 0, len(text.encode(build.encoding)), build.encoding) == text)


def enter_test_by_keypad(s, build):
    """Keypad Enter on the bar's first title opens the test screen, as Enter does."""
    s.keys("KPEnter")
    return s.wait_for(lambda scr: on_test_screen(scr, build) and cursor_on(scr, 0),
                      what="the test screen opened by keypad Enter")


def test_keypad_enter_and_slash_on_the_test_screen(ctx):
    for build in BUILDS:
        s = start(ctx, build)
        enter_test_by_keypad(s, build)
        s.keys("KPEnter", "Enter", "KP/")
        s.type("/")
        scr = s.wait_for(lambda scr: cursor_on(scr, 4), what="%s: four keys" % build.program)
        expect_cells(scr, [("0D ", b"CR ", CONTROL),     # 0x000D: no function key
                           ("0D ", b"CR ", FUNC),        # the main Enter, 0x1C0D
                           ("2F ", b" / ", TYPED),
                           ("2F ", b" / ", TYPED)])
        got = s.com1.read_until(lambda b: len(b) >= 4)
        expect(got == b"\r\r//", "%s sent %s" % (build.program, got.hex(" ")))
        s.close()


def test_hot_keys_bound_to_the_keypad_codes_fire_on_the_keypad_keys_only(ctx):
    for build in BUILDS:
        work = ctx.tmp / ("work-" + build.program)
        work.mkdir()
        (work / "QLXTEST.KEY").write_bytes(key_file({0: (0x000D, b"E!"), 1: (0x002F, b"S!")}))
        s = start(ctx, build, cwd=work)
        enter_test_by_keypad(s, build)
        s.keys("KPEnter", "Enter", "KP/")
        s.type("/")
        want = b"E!" + b"\r" + b"S!" + b"/"
        got = s.com1.read_until(lambda b: len(b) >= len(want))
        expect(got == want, "%s sent %s, want %s" % (build.program, got.hex(" "), want.hex(" ")))
        scr = s.wait_for(lambda scr: cursor_on(scr, 6), what="%s: the cell after the six bytes" % build.program)
        expect_cells(scr, [("45 ", b" E ", HOTKEY), ("21 ", b" ! ", HOTKEY),
                           ("0D ", b"CR ", FUNC),
                           ("53 ", b" S ", HOTKEY), ("21 ", b" ! ", HOTKEY),
                           ("2F ", b" / ", TYPED)])
        expect(s.com1.read(0.5, quiet=0.3) == b"", "nothing beyond the six bytes")
        s.close()


def test_key_capture_of_keypad_enter_and_the_dialogs_keypad_enter(ctx):
    for build in BUILDS:
        s = start(ctx, build)
        s.keys("o")
        s.wait_for(lambda scr: scr.char(2, 15) == 0xDA, what="the Option menu")
        s.type("4")
        s.wait_for(lambda scr: scr.char(2, 8) == 0xC9 and scr.attrs(INFO_ROW, build.name_col, 8) == [0x3C] * 8,
                   what="%s: the Define HotKey dialog" % build.program)
        name = build.name_col
        s.keys("KPEnter")                       # presses the HotKey button
        s.wait_for(lambda scr: scr.attrs(INFO_ROW, name, 8) == [0x4E] * 8, what="the key capture")
        s.keys("KPEnter")                       # the key captured
        s.wait_for(lambda scr: scr.text(INFO_ROW, name, 8) == "CR      "
                   and scr.attrs(INFO_ROW, name, 8) == [0x3C] * 8, what="keypad Enter bound")
        s.keys("Tab", "KPEnter")                # presses Data..
        s.wait_for(lambda scr: scr.text(HELP_ROW, 0, 7) == "<Arrow>", what="the data editor")
        s.type("Q")
        s.wait_for(lambda scr: scr.text(6, 9, 3) == "51 ", what="Q in the editor")
        s.keys("C-End", "PageDown")             # back to the buttons, Save
        s.wait_for(lambda scr: scr.char(2, 8) == 0xB2 and scr.char(2, 15) != 0xDA, what="the dialog closed")
        record = (s.cwd / "QLXTEST.KEY").read_bytes()[4 * RECORD:5 * RECORD]
        expect(record[:5] == bytes([0x0D, 0x00, 0x01, 0x00, 0x51]),
               "%s: record 4 on disk %s" % (build.program, record[:6].hex(" ")))

        # Save File as: the name field ends on keypad Enter.
        s.keys("f")
        s.wait_for(lambda scr: scr.char(2, 8) == 0xDA, what="the File menu")
        s.type("s")
        s.wait_for(lambda scr: scr.char(7, 10) == 0xC8 or scr.char(8, 10) == 0xC8, what="the Save File as window")
        s.type("kp.key")
        s.wait_text("KP.KEY")
        s.keys("KPEnter")
        s.wait_for(lambda scr: scr.text(HELP_ROW, 54, 6) == "KP.KEY", what="KP.KEY saved and current")
        expect((s.cwd / "KP.KEY").read_bytes()[4 * RECORD:4 * RECORD + 5] == record[:5], "KP.KEY holds the table")

        # The bound key fires on keypad Enter; the main Enter sends its own byte.
        s.keys("t")
        s.wait_for(lambda scr: on_test_screen(scr, build) and cursor_on(scr, 0), what="the test screen")
        s.keys("KPEnter", "Enter")
        got = s.com1.read_until(lambda b: len(b) >= 2)
        expect(got == b"Q\r", "%s sent %s" % (build.program, got.hex(" ")))
        s.close()


if __name__ == "__main__":
    qlxe2e.main()
