"""qlxtest's frame in tmux with a pseudo-terminal as COM1, read through the
screen dump: the start screen cell by cell, the pull-down menus and hot
letters, Esc and " Command... " leaving the help line alone, About, the
settings dialog with the settings file it writes and the line settings the
port then has, Alt-X inside a dialog, the way out with exit code 0, the
Chinese build's screen and dialog, and settings files that are a directory,
unreadable, garbage, or being saved when the program is killed."""

import fcntl
import os
import random
import struct
import termios
import time

import qlxe2e
from qlxe2e import expect

WELCOME = "Welcome to Brambleline!"
TITLE = "QLX Test Program (Version 1.20)"
INI = "QLXTest.ini"
SHADE = 0xB2


def zero_ini():
    return b"[ComSets]\r\nComPort=0\r\nBaudRate=0\r\nDataBits=0\r\nParityBits=0\r\n"


def ini_bytes(port, baud, data, parity):
    return ("[ComSets]\r\nComPort=%d\r\nBaudRate=%d\r\nDataBits=%d\r\nParityBits=%d\r\n"
            % (port, baud, data, parity)).encode()


def on_bar(scr, title_col=1, title_len=6):
    """The bar is being read with the title at `title_col` highlighted."""
    return all(a == 0x1F for a in scr.attrs(1, title_col, title_len))


def start(ctx, program="qlxtest", **kwargs):
    s = ctx.start(program, **kwargs)
    s.wait_for(lambda scr: on_bar(scr) and scr.text(24, 54, 11) == "QLXTEST.KEY",
               what="the start screen with the bar read at ' Test '")
    return s


def help_text(scr):
    return scr.text(24, 0, 54).rstrip()


def dialog_open(scr, title=" Set ComPort Parameter ", encoding="cp437"):
    raw = title.encode(encoding)
    col = 20 + 38 // 2 - len(raw) // 2
    return scr.char(5, 20) == 0xC9 and scr.raw(5, col, len(raw)) == raw


TCGETS2 = 0x802C542A          # _IOR('T', 0x2A, struct termios2) on Linux x86 and arm
BOTHER = 0o010000
CBAUD = 0o010017
SPEEDS = {getattr(termios, "B%d" % r): r for r in (110, 150, 300, 600, 1200, 2400, 4800, 9600,
                                                   19200, 38400, 57600, 115200)}


def line_settings(pty):
    """(output rate in baud, c_cflag) of the line as the program set it.  The
    rate may be set with termios2 (BOTHER and a number), which the termios
    module cannot read, so read struct termios2 directly."""
    raw = fcntl.ioctl(pty.slave, TCGETS2, bytes(44))
    _, _, cflag, _, _, _, _, ospeed = struct.unpack("<IIIIB19sII", raw)
    if cflag & CBAUD == BOTHER:
        return ospeed, cflag
    return SPEEDS.get(cflag & CBAUD, -1), cflag


def rate(pty):
    return line_settings(pty)[0]


# ---- the start screen ---------------------------------------------------------------


def test_start_screen_cell_by_cell(ctx):
    s = start(ctx)
    scr = s.wait_stable()
    # Title row: yellow on cyan, the title centred from column 25.
    expect(scr.text(0) == " " * 25 + TITLE + " " * 24, "title row %r" % scr.text(0), scr)
    expect(scr.attrs(0) == [0x3E] * 80, "title row colours", scr)
    # Menu bar: titles at 1, 8, 15, 24; hot letters in 0xF4; " Test " highlighted.
    bar = " " + " Test " + " " + " File " + " " + " Option " + " " + " Help "
    expect(scr.text(1) == bar + " " * (80 - len(bar)), "bar %r" % scr.text(1), scr)
    want = [0xF1] * 80
    for c in range(1, 7):
        want[c] = 0x1F
    for c in (9, 16, 25):
        want[c] = 0xF4
    expect(scr.attrs(1) == want, "bar colours %s" % scr.attrs(1), scr)
    # Desktop: the dark shade in light grey on blue, every cell of rows 2-23.
    for r in range(2, 24):
        expect(scr.raw(r) == bytes([SHADE]) * 80 and scr.attrs(r) == [0x17] * 80,
               "desktop row %d" % r, scr)
    # Help line: only the file name at 54 and the exit hint at 67.
    expect(scr.text(24) == " " * 54 + "QLXTEST.KEY" + "  " + "(Alt-X) Exit" + " ",
           "help line %r" % scr.text(24), scr)
    expect(scr.attrs(24) == [0x71] * 80, "help line colours", scr)
    expect(not scr.blink, "blinking is switched off", scr)
    expect(not scr.cursor_shown, "the cursor is hidden", scr)
    expect(rate(s.com1) == 9600, "COM1 runs at 9600 without a settings file")
    expect(not os.path.exists(s.cwd / INI), "reading the settings creates no file")
    expect(os.path.getsize(s.cwd / "QLXTEST.KEY") == 10280, "the empty hot key file is made")


# ---- menus ----------------------------------------------------------------------------

MENUS = {
    # key: (rows, columns, items as (label, hot letter column))
    "f": ((2, 6), (8, 26), [(" Open File ", 10), (" Save File as... ", 10), (" Exit      ", 11)]),
    "o": ((2, 14), (15, 34), [(" Set SerialPort ", 17)]
          + [(" Define HotKey%d " % k, 30) for k in range(10)]),
    "h": ((2, 5), (24, 38), [(" Command... ", 26), (" About... ", 26)]),
}


def check_pull_down(scr, rows, cols, items, encoding="cp437", hot=True):
    r1, r2 = rows
    c1, c2 = cols
    corners = [(r1, c1, 0xDA), (r1, c2, 0xBF), (r2, c1, 0xC0), (r2, c2, 0xD9)]
    for r, c, ch in corners:
        expect(scr.char(r, c) == ch, "corner (%d,%d) is %02X" % (r, c, scr.char(r, c)), scr)
    expect(scr.char(r1, c1 - 1) == SHADE and scr.char(r1, c2 + 1) in (SHADE, 0x20),
           "the menu spans columns %d-%d" % (c1, c2), scr)
    for i, (label, hot_col) in enumerate(items):
        raw = label.encode(encoding)
        row = r1 + 1 + i
        expect(scr.raw(row, c1 + 1, len(raw)) == raw, "item %d %r" % (i, label), scr)
        if i == 0:
            expect(all(a == 0x1F for a in scr.attrs(row, c1 + 1, len(raw))),
                   "the first item carries the selection bar", scr)
        else:
            want = [0x70] * len(raw)
            if hot and hot_col is not None:
                want[hot_col - c1 - 1] = 0x74
            expect(scr.attrs(row, c1 + 1, len(raw)) == want,
                   "item %d colours %s" % (i, scr.attrs(row, c1 + 1, len(raw))), scr)


def test_pull_downs_and_hot_letters(ctx):
    s = start(ctx)
    for key, (rows, cols, items) in MENUS.items():
        s.keys(key)
        scr = s.wait_for(lambda scr: scr.char(rows[0], cols[0]) == 0xDA, what="menu %s" % key)
        check_pull_down(scr, rows, cols, items)
        s.keys("Escape")
        s.wait_for(lambda scr: scr.char(rows[0], cols[0]) == SHADE, what="menu %s closed" % key)
    # Upper case O on the bar also selects " Option ".
    s.type("O")
    s.wait_for(lambda scr: scr.char(2, 15) == 0xDA and on_bar(scr, 15, 8), what="Option by 'O'")
    s.keys("Escape")
    # Inside a pull-down its own hot letters choose: X in the File menu is Exit.
    s.keys("f")
    s.wait_for(lambda scr: scr.char(2, 8) == 0xDA, what="File menu")
    s.type("x")
    s.wait_for(lambda scr: scr.text(9, 11, 19) == " Sure Exit (Y/N) ? ", what="the exit box")
    s.type("n")
    s.wait_for(lambda scr: scr.char(8, 10) == SHADE and help_text(scr) == WELCOME and on_bar(scr, 8, 6),
               what="N: back on the bar at ' File ', welcome text")


def test_o_in_the_file_menu_chooses_open_file(ctx):
    s = start(ctx)
    s.keys("f")
    s.wait_for(lambda scr: scr.char(2, 8) == 0xDA, what="File menu")
    s.type("o")
    s.wait_for(lambda scr: scr.contains("File Pick") and help_text(scr) == "Open hot key file",
               what="the file pick dialog")
    s.keys("Escape")
    s.wait_for(lambda scr: help_text(scr) == WELCOME and on_bar(scr, 8, 6),
               what="welcome text, bar at ' File '")


def test_esc_on_the_bar_and_command_show_no_welcome_text(ctx):
    s = start(ctx)
    s.keys("Right", "Right")
    s.wait_for(lambda scr: on_bar(scr, 15, 8), what="' Option ' highlighted")
    s.keys("Escape")
    scr = s.wait_for(lambda scr: on_bar(scr, 1, 6), what="Esc: the bar again at ' Test '")
    expect(help_text(scr) == "", "no welcome text after Esc", scr)
    s.keys("h")
    s.wait_for(lambda scr: scr.char(2, 24) == 0xDA, what="Help menu")
    s.type("c")
    scr = s.wait_for(lambda scr: scr.char(2, 24) == SHADE and on_bar(scr, 24, 6),
                     what="' Command... ' done, the bar at ' Help '")
    time.sleep(0.3)
    scr = s.screen()
    expect(help_text(scr) == "", "' Command... ' shows no welcome text", scr)


def test_a_hot_key_item_returns_to_the_bar_at_option(ctx):
    s = start(ctx)
    s.keys("o")
    s.wait_for(lambda scr: scr.char(2, 15) == 0xDA, what="Option menu")
    s.type("3")
    scr = s.wait_for(lambda scr: help_text(scr) == "Define, Edit a Hot Key"
                     or (on_bar(scr, 15, 8) and help_text(scr) == WELCOME),
                     what="the hot key editor or the bar")
    if help_text(scr) == "Define, Edit a Hot Key":
        s.keys("Escape")
    scr = s.wait_for(lambda scr: on_bar(scr, 15, 8) and help_text(scr) == WELCOME,
                     what="the bar at ' Option ' and the welcome text")
    expect(scr.char(2, 15) == SHADE, "the pull-down is closed", scr)


def test_about_box_and_its_button(ctx):
    s = start(ctx)
    for closing in ("Enter", "Space", "Escape"):
        s.keys("h")
        s.wait_for(lambda scr: scr.char(2, 24) == 0xDA, what="Help menu")
        s.type("a")
        scr = s.wait_for(lambda scr: scr.text(6, 37, 7) == " About ", what="the About box")
        expect(scr.char(6, 20) == 0xC9 and scr.char(16, 60) == 0xBC, "double-line border 6-16, 20-60", scr)
        expect(scr.attr(6, 20) == 0x1F and scr.attr(7, 21) == 0x13, "border 0x1F, inside 0x13", scr)
        expect(scr.text(8, 36, 8) == "QLX-Test", "name centred on inner row 1", scr)
        expect(scr.text(10, 34, 12) == "Version 1.20", "version centred on inner row 3", scr)
        notice = scr.text(12, 21, 39).strip()
        expect(notice != "", "a notice line on inner row 5", scr)
        expect(scr.text(14, 36, 8) == "   OK   ", "the OK button at inner row 7, column 15", scr)
        expect(scr.attr(17, 22) == 0x08 or scr.attr(17, 61) == 0x08, "a shadow", scr)
        s.keys(closing)
        s.wait_for(lambda scr: scr.char(6, 20) == SHADE and help_text(scr) == WELCOME,
                   what="box closed by %s, welcome text" % closing)


# ---- the settings dialog ----------------------------------------------------------------


def open_settings(s, **kwargs):
    s.keys("o")
    s.wait_for(lambda scr: scr.char(2, 15) == 0xDA, what="Option menu")
    s.type("s")
    return s.wait_for(lambda scr: dialog_open(scr, **kwargs), what="the settings dialog")


def chosen(scr, row, col, label):
    return scr.text(row, col, 4 + len(label)) == "(*) " + label


def test_settings_dialog(ctx):
    s = start(ctx)
    ini = s.cwd / INI
    scr = open_settings(s)
    for row, col, text in [(6, 23, " COM Port "), (6, 41, " Data Bits "), (10, 23, " Baud Rates "),
                           (10, 41, " Parity "), (17, 26, "   OK   "), (17, 43, " Cancel ")]:
        expect(scr.text(row, col, len(text)) == text, "%r at (%d,%d)" % (text, row, col), scr)
    for row, col, label in [(7, 24, "COM1"), (7, 41, "8bits"), (11, 24, "9600"), (11, 41, "None")]:
        expect(chosen(scr, row, col, label), "%s chosen" % label, scr)
    expect(scr.text(12, 24, 8) == "( ) 4800" and scr.text(13, 41, 8) == "( ) EVEN", "other items", scr)

    # Esc at once: nothing written.
    s.keys("Escape")
    s.wait_for(lambda scr: scr.char(5, 20) == SHADE and help_text(scr) == WELCOME, what="closed")
    expect(not ini.exists(), "Esc writes no settings file")

    # A new baud rate chosen with Space, then Esc: nothing changes.
    open_settings(s)
    s.keys("Tab", "Tab", "Down", "Space")
    s.wait_for(lambda scr: chosen(scr, 12, 24, "4800"), what="4800 chosen")
    s.keys("Escape")
    s.wait_for(lambda scr: scr.char(5, 20) == SHADE, what="closed")
    expect(not ini.exists(), "Space then Esc writes no settings file")
    expect(rate(s.com1) == 9600, "the line still runs at 9600")

    # Enter chooses and goes on; PgDn accepts from any field.
    open_settings(s)
    s.keys("Tab", "Tab", "Down", "Down", "Enter", "Down", "Space")
    s.wait_for(lambda scr: chosen(scr, 13, 24, "2400") and chosen(scr, 12, 41, "ODD"),
               what="2400 and ODD chosen")
    s.com1.write(b"waiting")           # bytes in the queue when OK reopens the port
    time.sleep(0.3)
    s.keys("PageDown")
    s.wait_for(lambda scr: scr.char(5, 20) == SHADE and on_bar(scr, 15, 8), what="accepted")
    expect(ini.read_bytes() == ini_bytes(0, 2, 0, 1), "settings file %r" % ini.read_bytes())
    baud, cflag = line_settings(s.com1)
    expect(baud == 2400, "the line runs at %d, want 2400" % baud)
    expect(cflag & termios.PARODD, "odd parity asked of the line")

    # The dialog shows the new settings; OK without a change rewrites the file.
    scr = open_settings(s)
    expect(chosen(scr, 13, 24, "2400") and chosen(scr, 12, 41, "ODD"), "the dialog shows the settings", scr)
    os.unlink(ini)
    s.keys("Tab", "Tab", "Tab", "Tab")
    s.wait_for(lambda scr: scr.attr(17, 26) == 0xE3, what="focus on OK")
    s.keys("Enter")
    s.wait_for(lambda scr: scr.char(5, 20) == SHADE, what="closed by OK")
    expect(ini.read_bytes() == ini_bytes(0, 2, 0, 1), "OK without a change writes the file again")
    expect(rate(s.com1) == 2400, "still 2400")

    # The test screen: the bytes that waited before the reopen are gone.
    s.keys("Left", "Left", "Enter")
    scr = s.wait_for(lambda scr: scr.text(24, 0, 26) == "(ALT-C) Clear (ALT-M) Menu", what="test screen")
    time.sleep(0.3)
    scr = s.screen()
    expect(scr.text(1, 37, 43).rstrip() == " Port:COM1  Rate:2400  Data:8  Parity:ODD",
           "summary %r" % scr.text(1, 37, 43), scr)
    expect(scr.attrs(1, 37, 43) == [0x1E] * 43, "summary colours", scr)
    expect(scr.text(3, 1, 3) == "   ", "the bytes waiting before the reopen were dropped", scr)
    leave(s)
    expect(ini.read_bytes() == ini_bytes(0, 2, 0, 1), "the settings file stays after the exit")


def wire_events(s):
    """The wire log without its time stamps: "COM1 line 9600 8N1", ..."""
    return [" ".join(line.split()[2:]) for line in s.wirelog()]


def wait_wire(s, predicate, what):
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        events = [e for e in wire_events(s) if " open " not in e]
        if predicate(events):
            return events
        time.sleep(0.05)
    raise qlxe2e.E2EError("wire log: %s not seen; events %s" % (what, wire_events(s)))


def test_a_new_port_quiets_the_old_one_and_exit_closes_the_port(ctx):
    s = start(ctx, wirelog=True, com2=True)
    wait_wire(s, lambda ev: ev == ["COM1 line 9600 8N1", "COM1 modem DTR=1 RTS=1"], "COM1 opened at start-up")
    open_settings(s)
    s.keys("Down", "Space", "Tab", "Down", "Space", "Tab", "Down", "Space", "Tab", "Down", "Down", "Space")
    s.wait_for(lambda scr: chosen(scr, 8, 24, "COM2") and chosen(scr, 8, 41, "7bits")
               and chosen(scr, 12, 24, "4800") and chosen(scr, 13, 41, "EVEN"), what="COM2 4800 7E1 chosen")
    s.keys("PageDown")
    s.wait_for(lambda scr: scr.char(5, 20) == SHADE, what="accepted")
    expect((s.cwd / INI).read_bytes() == ini_bytes(1, 1, 1, 2), "settings file")
    wait_wire(s, lambda ev: ev[2:] == ["COM1 modem DTR=0 RTS=0", "COM2 line 4800 7E1", "COM2 modem DTR=1 RTS=1"],
              "COM1 quieted, then COM2 programmed")
    leave(s)
    wait_wire(s, lambda ev: ev[5:] == ["COM2 modem DTR=0 RTS=0"], "the port closed at exit")
    expect(rate(s.com2) == 4800, "COM2's line at 4800")


def test_alt_x_inside_a_dialog_then_n_then_y(ctx):
    s = start(ctx)
    open_settings(s)
    s.keys("Down", "Space")
    s.wait_for(lambda scr: chosen(scr, 8, 24, "COM2"), what="COM2 chosen")
    before = s.wait_stable()
    s.keys("M-x")
    scr = s.wait_for(lambda scr: scr.text(9, 11, 19) == " Sure Exit (Y/N) ? ", what="the exit box")
    expect(scr.attr(9, 11) == 0x47 and scr.attr(8, 10) == 0x47, "exit box in 0x47", scr)
    expect(scr.char(8, 10) == 0xDA, "single-line box from column 10", scr)
    s.type("n")
    scr = s.wait_for(lambda scr: scr.char(8, 10) != 0xDA, what="the exit box gone")
    scr = s.wait_stable()
    expect(scr.data == before.data, "the dialog is back unchanged", scr)
    # The dialog still reads keys where it was: Space on COM1 chooses it back.
    s.keys("Up", "Space")
    s.wait_for(lambda scr: chosen(scr, 7, 24, "COM1"), what="COM1 chosen again")
    s.keys("M-x")
    s.wait_for(lambda scr: scr.text(9, 11, 19) == " Sure Exit (Y/N) ? ", what="the exit box")
    s.type("Y")
    expect(s.wait_exit() == 0, "exit code %s" % s.exit_code)
    expect("Sanitizer" not in s.stderr(), "sanitizer report:\n" + s.stderr())
    s.expect_terminal_restored()
    expect(not (s.cwd / INI).exists(), "leaving from the dialog saves nothing")


# ---- the Chinese build ------------------------------------------------------------------

GB = "gb2312"


def test_chinese_start_screen_menus_and_dialog(ctx):
    s = ctx.start("qlxtest-cn")
    scr = s.wait_for(lambda scr: on_bar(scr) and scr.text(24, 54, 11) == "QLXTEST.KEY", what="start screen")
    scr = s.wait_stable()
    title = "QLX 通用测试程序 (版本 1.10)".encode(GB)
    col = 40 - len(title) // 2
    expect(scr.raw(0, col, len(title)) == title, "title %r" % scr.raw(0), scr)
    expect(scr.attrs(0) == [0x3E] * 80, "title row colours", scr)
    for label, c in ((" 测试 ", 1), (" 文件 ", 8), (" 选项 ", 15), (" 帮助 ", 22)):
        raw = label.encode(GB)
        expect(scr.raw(1, c, len(raw)) == raw, "bar title %r at %d" % (label, c), scr)
    expect(col == 26, "the Chinese title is %d bytes" % len(title))
    # No Chinese bar title holds its hot letter: only the selection bar differs.
    expect(scr.attrs(1) == [0xF1] + [0x1F] * 6 + [0xF1] * 73, "bar colours %s" % scr.attrs(1), scr)
    expect(scr.text(24) == " " * 54 + "QLXTEST.KEY" + "  " + "(Alt-X) Exit" + " ", "help line", scr)
    expect(scr.attrs(24) == [0x71] * 80, "help line colours", scr)
    for r in range(2, 24):
        expect(scr.raw(r) == bytes([SHADE]) * 80 and scr.attrs(r) == [0x17] * 80, "desktop row %d" % r, scr)

    menus = {
        "f": ((2, 6), (8, 25), [(" 打开热键文件 ", None), (" 保存热键文件 ", None), (" 退出         ", None)]),
        "o": ((2, 14), (15, 32), [(" 设置通讯端口 ", None)]
              + [(" 定义热键%d    " % k, 25) for k in range(10)]),
        "h": ((2, 5), (22, 36), [(" Command... ", 24), (" 关于... ", None)]),
    }
    for key, (rows, cols, items) in menus.items():
        s.keys(key)
        scr = s.wait_for(lambda scr: scr.char(rows[0], cols[0]) == 0xDA, what="menu %s" % key)
        check_pull_down(scr, rows, cols, items, encoding=GB)
        s.keys("Escape")
        s.wait_for(lambda scr: scr.char(rows[0], cols[0]) == SHADE, what="menu %s closed" % key)
    # " Command... " highlights its C (first item: check it on its own).
    s.keys("h", "Down")
    scr = s.wait_for(lambda scr: scr.char(2, 22) == 0xDA and scr.attr(4, 23) == 0x1F, what="About selected")
    expect(scr.attr(3, 24) == 0x74, "the C of ' Command... ' in the hot-letter colour", scr)
    s.keys("Escape", "Escape")

    scr = open_settings(s, title=" 设置通讯端口参数 ", encoding=GB)
    for row, col, text in [(6, 23, " 通讯端口 "), (6, 41, " 数据位数 "), (10, 23, " 波特率 "),
                           (10, 41, " 校验位 "), (17, 26, "  确定  "), (17, 43, "  取消  ")]:
        raw = text.encode(GB)
        expect(scr.raw(row, col, len(raw)) == raw, "%r at (%d,%d)" % (text, row, col), scr)
    expect(chosen(scr, 7, 24, "COM1") and chosen(scr, 11, 41, "None"), "labels as in English", scr)
    s.keys("Down", "Space", "PageDown")
    s.wait_for(lambda scr: scr.char(5, 20) == SHADE, what="accepted")
    expect((s.cwd / INI).read_bytes() == ini_bytes(1, 0, 0, 0), "the same settings file")

    # The summary window starts at column 36 on the test screen.
    s.keys("Left", "Left", "Enter")
    summary = " 端口:COM2 波特率:9600 数据位:8 校验位:None".encode(GB)
    scr = s.wait_for(lambda scr: scr.raw(1, 36, len(summary)) == summary, what="the Chinese summary")
    expect(scr.attrs(1, 36, 44) == [0x1E] * 44 and scr.attr(1, 35) != 0x1E, "44 columns from 36", scr)


# ---- faults -------------------------------------------------------------------------------


def leave(s):
    """Alt-X, Y: exit code 0 and nothing reported on standard error by a
    sanitizer build."""
    s.keys("M-x")
    s.wait_for(lambda scr: scr.text(9, 11, 19) == " Sure Exit (Y/N) ? ", what="the exit box")
    s.type("y")
    expect(s.wait_exit() == 0, "exit code %s%s" % (s.exit_code, s._stderr_note()))
    expect("Sanitizer" not in s.stderr(), "sanitizer report:\n" + s.stderr())


def save_by_dialog(s):
    open_settings(s)
    s.keys("PageDown")
    s.wait_for(lambda scr: scr.char(5, 20) == SHADE, what="dialog closed")


def save_refused_by_dialog(s):
    """OK in the dialog over a file that cannot be replaced: the error box
    comes over the dialog, and a key closes both."""
    open_settings(s)
    s.keys("PageDown")
    s.wait_text(" Write ini file Error! ", row=11)
    s.keys("Escape")
    s.wait_for(lambda scr: scr.char(5, 20) == SHADE, what="dialog closed")


def test_a_settings_file_that_is_a_directory(ctx):
    s0 = None
    work = ctx.tmp / "dir-work"
    (work / INI).mkdir(parents=True)
    s0 = start(ctx, cwd=work)
    expect(rate(s0.com1) == 9600, "defaults")
    save_refused_by_dialog(s0)
    s0.wait_for(lambda scr: help_text(scr) == WELCOME, what="the program goes on")
    expect((work / INI).is_dir(), "the directory is left alone")
    expect(sorted(os.listdir(work)) == sorted([INI, "QLXTEST.KEY"]), "no stray files: %s" % os.listdir(work))
    leave(s0)


def test_an_unreadable_settings_file(ctx):
    work = ctx.tmp / "unreadable"
    work.mkdir()
    original = b"[ComSets]\r\nBaudRate=3\r\n[Other]\r\nkeep=me\r\n"
    (work / INI).write_bytes(original)
    os.chmod(work / INI, 0)
    s = start(ctx, cwd=work)
    if os.geteuid() == 0:
        # Permissions do not stop root: the file reads normally.
        expect(rate(s.com1) == 1200, "root reads the file")
    else:
        expect(rate(s.com1) == 9600, "an unreadable file gives the defaults")
        save_refused_by_dialog(s)
        os.chmod(work / INI, 0o600)
        expect((work / INI).read_bytes() == original, "an unreadable file is not thrown away")
    leave(s)


def test_a_garbage_settings_file(ctx):
    work = ctx.tmp / "garbage"
    work.mkdir()
    rnd = random.Random(1234)
    noise = bytes(rnd.randrange(256) for _ in range(3000)).replace(b"[", b"(").replace(b"\n", b"|")
    garbage = (noise[:1000] + b"\n" + b"x" * 5000 + b"\n[ComSets]  junk\r\nBaudRate=  2 \n"
               + noise[1000:2000] + b"\n=\n==\n[]\n[ComSets\nComPort=\x001\n" + noise[2000:])
    (work / INI).write_bytes(garbage)
    s = start(ctx, cwd=work)
    expect(rate(s.com1) == 2400, "the key among the garbage is found")
    save_by_dialog(s)
    after = (work / INI).read_bytes()
    # every line that holds no changed key keeps its bytes, its line end too
    lines = garbage.split(b"\n")
    for i, line in enumerate(lines):
        if line.startswith(b"BaudRate=") or line.startswith(b"ComPort=") or not line:
            continue
        end = b"\n" if i + 1 < len(lines) else b""
        expect(line + end in after, "line %r kept" % line[:40])
    expect(after.endswith(lines[-1]), "the last line keeps its missing line end")
    expect(b"\r\nBaudRate=2\r\n" in after and b"\r\nParityBits=0\r\n" in after, "the settings written")
    leave(s)


def test_kill_during_a_settings_save_never_leaves_a_broken_file(ctx):
    work = ctx.tmp / "kill"
    work.mkdir()
    padding = b"".join(b"; padding line %06d to make every save take a while\r\n" % i for i in range(4000))
    before = b"; settings\r\n[ComSets]\r\nComPort=0\r\nBaudRate=1\r\nDataBits=0\r\nParityBits=0\r\n" + padding
    after = before.replace(b"BaudRate=1", b"BaudRate=2")
    (work / INI).write_bytes(before)
    rnd = random.Random(99)
    seen = set()
    for attempt in range(30):
        s = start(ctx, cwd=work)
        open_settings(s)
        s.keys("Tab", "Tab", "Down", "Space")     # 2400 instead of 4800
        s.wait_for(lambda scr: chosen(scr, 13, 24, "2400"), what="2400 chosen")
        s.keys("PageDown")
        time.sleep(rnd.uniform(0.0, 0.06))
        try:
            s.signal(9)
        except qlxe2e.E2EError:
            pass                                   # it had finished already: fine
        s.wait_exit()
        data = (work / INI).read_bytes()
        expect(data in (before, after), "attempt %d: the file is %d bytes, neither old nor new"
               % (attempt, len(data)))
        seen.add(data == after)
        (work / INI).write_bytes(before)
        s.close()
    strays = [n for n in os.listdir(work) if n not in (INI, "QLXTEST.KEY")]
    print("  kill test: %d outcomes seen (%s), %d temporary files left by kills"
          % (len(seen), ", ".join("new" if x else "old" for x in sorted(seen)), len(strays)))


if __name__ == "__main__":
    qlxe2e.main()
