"""qlxtest-cn on the terminal, read from tmux's pane (not the screen dump):
the Chinese texts show as Chinese characters and nothing else does.  The
PC's drawing glyphs share GB2312's byte range: a two-column shadow over the
shaded desktop is 0xB2 0xB2, a box corner before a line 0xDA 0xC4, a border
beside the desktop under a shadow 0xB3 0xB2, all of them valid characters.

Each pane row is compared with the row the screen dump predicts: every cell
as its code page 437 glyph, except the cells of the texts the program is
known to write there, which show as their characters.  A stray character
(or a text that falls apart) makes the rows differ."""

import time
import unicodedata

import qlxe2e
from qlxe2e import expect

GB = "gb2312"
SHADE = 0xB2

TITLE = "QLX 通用测试程序 (版本 1.10)"
BAR = [" 测试 ", " 文件 ", " 选项 ", " 帮助 "]
SETTINGS = [" 设置通讯端口参数 ", " 通讯端口 ", " 数据位数 ", " 波特率 ", " 校验位 ", "  确定  ", "  取消  "]
OPTION_ITEMS = [" 设置通讯端口 "] + [" 定义热键%d    " % k for k in range(10)]
EXIT_BOX = " 真的要退出吗(Y/N) ? "
# Drawings that a display judging by looks took for characters.
STRAYS = "膊谀巢"

# How the presenter draws the bytes below 0x20 and 0x7F.
_LOW = qlxe2e._CP437_LOW


def glyph(b):
    if b < 0x20:
        return _LOW[b]
    if b == 0x7F:
        return "\u2302"
    return bytes([b]).decode("cp437")


def predicted_row(scr, row, texts):
    """Row `row` as the terminal should show it: the texts where the dump
    holds their bytes, code page 437 glyphs everywhere else."""
    raw = scr.raw(row)
    spans = {}
    for text in texts:
        enc = text.encode(GB)
        start = raw.find(enc)
        while start >= 0:
            spans[start] = text
            start = raw.find(enc, start + len(enc))
    out, col = [], 0
    while col < len(raw):
        if col in spans:
            out.append(spans[col])
            col += len(spans[col].encode(GB))
        else:
            out.append(glyph(raw[col]))
            col += 1
    return "".join(out)


def wide(text):
    return [ch for ch in text if unicodedata.east_asian_width(ch) in ("W", "F")]


def pane_rows(s):
    rows = s.pane_text().split("\n")[:qlxe2e.ROWS]
    return rows + [""] * (qlxe2e.ROWS - len(rows))


def expect_pane(s, scr, texts, must_show, timeout=10.0):
    """The pane shows exactly what the dump `scr` predicts with `texts` as
    the only Chinese texts, and each text of `must_show` on its row."""
    want = [predicted_row(scr, r, texts).rstrip(" ") for r in range(qlxe2e.ROWS)]
    for text in must_show:
        expect(any(text in line for line in want), "%r is on the screen" % text, scr)
    deadline = time.monotonic() + timeout
    while True:
        got = [line.rstrip(" ") for line in pane_rows(s)]
        if got == want:
            break
        if time.monotonic() > deadline:
            diff = ["row %2d want |%s|\n       got  |%s|" % (r, want[r], got[r])
                    for r in range(qlxe2e.ROWS) if want[r] != got[r]]
            raise qlxe2e.E2EError("the pane differs from the screen:\n" + "\n".join(diff)
                                  + "\n" + scr.render())
        time.sleep(0.1)
    pane = "\n".join(got)
    for text in must_show:
        expect(text in pane, "%r on the pane:\n%s" % (text, pane))
    for ch in STRAYS:
        expect(ch not in pane, "no %s on the pane:\n%s" % (ch, pane))
    allowed = set(wide("".join(texts)))
    stray = [ch for ch in wide(pane) if ch not in allowed]
    expect(not stray, "stray characters %r on the pane:\n%s" % ("".join(stray), pane))


def leave(s):
    """Alt-X, Y: exit code 0 and no sanitizer report on standard error."""
    box = EXIT_BOX.encode(GB)
    s.keys("M-x")
    s.wait_for(lambda scr: scr.raw(9, 11, len(box)) == box, what="the exit box")
    s.type("y")
    expect(s.wait_exit() == 0, "exit code %s" % s.exit_code)
    expect("Sanitizer" not in s.stderr(), "sanitizer report:\n" + s.stderr())


def start(ctx):
    s = ctx.start("qlxtest-cn")
    s.wait_for(lambda scr: scr.text(24, 54, 11) == "QLXTEST.KEY"
               and all(a == 0x1F for a in scr.attrs(1, 1, 6)), what="the start screen")
    return s


def open_option(s):
    s.keys("o")
    return s.wait_for(lambda scr: scr.char(2, 15) == 0xDA
                      and scr.raw(4, 16, 14) == OPTION_ITEMS[1].encode(GB), what="the Option menu")


def test_settings_dialog_shows_its_texts_and_no_stray_characters(ctx):
    s = start(ctx)
    expect_pane(s, s.wait_stable(), [TITLE] + BAR, [TITLE])
    open_option(s)
    s.type("s")
    title = SETTINGS[0].encode(GB)
    scr = s.wait_for(lambda scr: scr.char(5, 20) == 0xC9 and scr.raw(5, 30, len(title)) == title,
                     what="the settings dialog")
    scr = s.wait_stable()
    # The drawings that used to turn into characters are there, in the dump:
    # the corner and line before " 数据位数 ", the shadow over the desktop.
    expect(scr.raw(6, 39, 2) == b"\xDA\xC4", "box corner and line at (6,39)", scr)
    expect(scr.raw(7, 58, 2) == bytes([SHADE, SHADE]) and scr.attrs(7, 58, 2) == [0x08, 0x08],
           "the dialog's shadow over the desktop", scr)
    expect_pane(s, scr, [TITLE] + BAR + SETTINGS, SETTINGS)
    s.keys("Escape")
    s.wait_for(lambda scr: scr.char(5, 20) == SHADE, what="the dialog closed")
    leave(s)


def test_pull_down_shows_its_items_and_no_stray_characters(ctx):
    s = start(ctx)
    open_option(s)
    scr = s.wait_stable()
    expect_pane(s, scr, [TITLE] + BAR + OPTION_ITEMS, [" 定义热键0    "])
    # The exit box over the pull-down: its shadow darkens the pull-down's
    # right border and the desktop beside it (0xB3 0xB2, one attribute).
    s.keys("M-x")
    box = EXIT_BOX.encode(GB)
    scr = s.wait_for(lambda scr: scr.raw(9, 11, len(box)) == box, what="the exit box")
    scr = s.wait_stable()
    expect(scr.raw(11, 32, 2) == bytes([0xB3, SHADE]) and scr.attrs(11, 32, 2) == [0x08, 0x08],
           "the pull-down's border under the box's shadow", scr)
    expect_pane(s, scr, [TITLE] + BAR + OPTION_ITEMS + [EXIT_BOX], [EXIT_BOX, " 定义热键7    "])
    s.type("n")
    scr = s.wait_for(lambda scr: scr.raw(9, 11, len(box)) != box, what="the exit box closed")
    expect_pane(s, s.wait_stable(), [TITLE] + BAR + OPTION_ITEMS, [" 定义热键0    "])
    leave(s)


if __name__ == "__main__":
    qlxe2e.main()
