"""qlxtest's hot key editor and hot key file commands in tmux with a
pseudo-terminal as COM1: defining hot key 4 (key capture, data editor, Save)
and seeing its record in the key file and its bytes on the line from the test
screen; Cancel after edits leaving the file alone while the test screen
already fires the edited key; Save File as with an empty name, a lower-case
name, over an existing file, and cancelled by PgDn; Open File here and in
another directory (the file picked there is the one read); the Chinese
build's editor."""

import time

import qlxe2e
from qlxe2e import expect, key_file

WELCOME = "Welcome to Brambleline!"
HELP_ROW = 24
INFO_ROW, INFO_COL = 3, 11          # the info line on the screen
AREA_ROW, AREA_COL = 6, 9           # the editor's byte display
TEST_ROW, TEST_COL = 3, 1           # the test screen's byte display
HOTKEY = 0x0B
RECORD = 1028
CTRL_DEL = b"\x1b[3;5~"


def help_text(scr, encoding="cp437"):
    return scr.text(HELP_ROW, 0, 54, encoding).rstrip()


def start(ctx, program="qlxtest", **kwargs):
    s = ctx.start(program, **kwargs)
    s.wait_for(lambda scr: all(a == 0x1F for a in scr.attrs(1, 1, 6)) and scr.char(24, 54) == ord("Q"),
               what="the start screen with the bar read")
    return s


def on_menu(scr, name="QLXTEST.KEY"):
    return (scr.char(2, 8) == 0xB2 and help_text(scr) == WELCOME
            and scr.text(HELP_ROW, 54, len(name)) == name)


def open_editor(s, entry, encoding="cp437", help_="Define, Edit a Hot Key"):
    s.keys("o")
    s.wait_for(lambda scr: scr.char(2, 15) == 0xDA, what="the Option menu")
    s.type(str(entry))
    return s.wait_for(lambda scr: scr.char(2, 8) == 0xC9 and help_text(scr, encoding) == help_,
                      what="the Define HotKey dialog")


def info(scr, length=41, encoding="cp437"):
    return scr.text(INFO_ROW, INFO_COL, length, encoding)


def editor_cell(scr, index):
    pair, i = divmod(index, 20)
    row, col = AREA_ROW + 2 * pair, AREA_COL + 3 * i
    return scr.text(row, col, 3), scr.raw(row + 1, col, 3)


def enter_test(s):
    s.keys("t")
    return s.wait_for(lambda scr: scr.char(2, 0) == 0xC9 and scr.char(23, 79) == 0xBC
                      and help_text(scr).startswith("(ALT-C)"), what="the test screen")


def screen_cell(scr, index):
    row, col = TEST_ROW + 2 * (index // 26), TEST_COL + 3 * (index % 26)
    return scr.text(row, col, 3), scr.raw(row + 1, col, 3), set(scr.attrs(row + 1, col, 3))


def define_f5(s, data):
    """In the open dialog: HotKey, F5, then Data.. and the data typed."""
    s.keys("Enter")
    scr = s.wait_for(lambda scr: scr.attrs(INFO_ROW, 21, 8) == [0x4E] * 8,
                     what="the key capture colours")
    expect(help_text(scr) == "Edit a New or Modify Hot Key (ESC)Unmodify", "capture help line", scr)
    expect(scr.cursor_shown and scr.cursor == (INFO_ROW, 21), "cursor on the key name", scr)
    s.keys("F5")
    s.wait_for(lambda scr: scr.text(INFO_ROW, 21, 8) == "F5      " and scr.attrs(INFO_ROW, 21, 8) == [0x3C] * 8,
               what="F5 bound")
    s.keys("Tab", "Enter")
    s.wait_for(lambda scr: help_text(scr).startswith("<Arrow> Move"), what="the data editor")
    s.type(data)
    want = "Data:[%-3d Chars] %-3d" % (len(data), len(data))
    return s.wait_for(lambda scr: want in info(scr), what="%d bytes typed" % len(data))


def test_define_save_and_fire_a_hot_key(ctx):
    s = start(ctx)
    scr = open_editor(s, 4)
    expect(info(scr) == " HotKey4:[Nul     ] Data:[0   Chars] 0   ", "info line %r" % info(scr), scr)
    expect(scr.attrs(INFO_ROW, 21, 8) == [0x3C] * 8 and scr.attr(INFO_ROW, 11) == 0x1B, "info colours", scr)
    buttons = "     ".join([" HotKey ", " Data.. ", "  Save  ", " Cancel "])
    expect(scr.text(4, 15, 47) == buttons, "buttons %r" % scr.text(4, 15, 47), scr)
    expect(scr.attrs(4, 15, 8) == [0xE3] * 8 and scr.attrs(4, 28, 8) == [0x3E] * 8, "button colours", scr)

    scr = define_f5(s, "HI")
    s.keys("Enter")                              # a byte 0x0D
    scr = s.wait_for(lambda scr: "Data:[3   Chars] 3" in info(scr), what="three bytes")
    expect(editor_cell(scr, 0) == ("48 ", b" H ") and editor_cell(scr, 2) == ("0D ", b"CR "),
           "the bytes in the editor", scr)
    s.keys("C-End", "Tab", "Enter")              # back to the buttons, Save
    s.wait_for(on_menu, what="the dialog closed by Save")
    record = (s.cwd / "QLXTEST.KEY").read_bytes()[4 * RECORD:5 * RECORD]
    expect(record[:7] == bytes([0x00, 0x3F, 0x03, 0x00, 0x48, 0x49, 0x0D]),
           "record 4 on disk: %s" % record[:8].hex(" "))

    enter_test(s)
    s.keys("F5")
    scr = s.wait_for(lambda scr: screen_cell(scr, 2)[:2] == ("0D ", b"CR "), what="the hot key's bytes")
    expect(screen_cell(scr, 0) == ("48 ", b" H ", {HOTKEY}), "H in the hot key colour", scr)
    got = s.com1.read_until(lambda b: len(b) >= 3)
    expect(got == b"HI\r", "sent %s" % got.hex(" "))


def test_cancel_keeps_the_file_but_the_edit_is_live(ctx):
    s = start(ctx)
    path = s.cwd / "QLXTEST.KEY"
    deadline = time.monotonic() + 5
    while not path.exists() and time.monotonic() < deadline:
        time.sleep(0.05)
    before = path.read_bytes()
    open_editor(s, 4)
    define_f5(s, "abc")
    s.send_bytes(CTRL_DEL)                       # on the cell after the last byte: nothing
    s.keys("Left")
    s.send_bytes(b"\x08")                        # Ctrl-Backspace: b goes
    s.wait_for(lambda scr: "Data:[2   Chars] 1" in info(scr), what="Ctrl-Backspace")
    s.keys("C-End")
    s.click(4, 55)                               # Cancel
    s.wait_for(on_menu, what="the dialog closed by Cancel")
    expect(path.read_bytes() == before, "Cancel must not write the key file")
    enter_test(s)
    s.keys("F5")
    got = s.com1.read_until(lambda b: len(b) >= 2)
    expect(got == b"ac", "the edited hot key sends %s" % got.hex(" "))


def test_pgdn_saves_and_a_click_on_the_button_row_ends_the_data_editor(ctx):
    s = start(ctx)
    open_editor(s, 0)
    define_f5(s, "Q")
    s.click(4, 30)                               # ends the data editor only
    time.sleep(0.3)
    s.keys("Tab")                                # on the buttons again: Data.. -> Save
    scr = s.wait_for(lambda scr: scr.attrs(4, 41, 8) == [0xE3] * 8, what="the focus on Save")
    expect(scr.char(2, 8) == 0xC9 and "Data:[1   Chars] 1" in info(scr),
           "the dialog stays after a click in the data editor, with its data", scr)
    s.keys("PageDown")
    s.wait_for(on_menu, what="the dialog closed by PgDn")
    record = (s.cwd / "QLXTEST.KEY").read_bytes()[:RECORD]
    expect(record[:5] == bytes([0x00, 0x3F, 0x01, 0x00, 0x51]), "record 0: %s" % record[:6].hex(" "))


def open_save_as(s, encoding="cp437", label="FileName:", row=7):
    s.keys("f")
    s.wait_for(lambda scr: scr.char(2, 8) == 0xDA, what="the File menu")
    s.type("s")
    return s.wait_for(lambda scr: scr.text(row, 12, len(label.encode(encoding)), encoding) == label,
                      what="the Save File as window")


def test_save_file_as(ctx):
    work = ctx.tmp / "work"
    work.mkdir()
    (work / "OLD.KEY").write_bytes(b"older contents")
    s = start(ctx, cwd=work)
    # empty name
    scr = open_save_as(s)
    expect(scr.text(5, 16, 18) == " Save HotKey File " and scr.char(8, 40) == 0xBC, "window 5-8, 10-40", scr)
    expect(help_text(scr) == "Save hot key to file", "help line", scr)
    s.keys("Enter")
    scr = s.wait_text(" Error flie name! ", row=11)
    expect(scr.text(10, 0).find(" Error ") >= 0, "the error box title", scr)
    s.keys("Escape")
    s.wait_for(on_menu, what="back at the menu with the old name")

    # a lower-case name: shown and created in upper case
    open_save_as(s)
    s.type("test.key")
    s.wait_text("TEST.KEY    ", row=7, col=22)
    s.keys("Enter")
    s.wait_for(lambda scr: on_menu(scr, "TEST.KEY"), what="TEST.KEY from column 54")
    expect((work / "TEST.KEY").read_bytes() == bytes(10280), "TEST.KEY holds the table")
    expect(not (work / "test.key").exists(), "no lower-case file")

    # over an existing file, without a question
    open_save_as(s)
    s.type("old.key")
    s.keys("Enter")
    s.wait_for(lambda scr: on_menu(scr, "OLD.KEY"), what="OLD.KEY current")
    expect((work / "OLD.KEY").read_bytes() == bytes(10280), "OLD.KEY replaced")

    # PgDn cancels
    open_save_as(s)
    s.type("pgdn.key")
    s.wait_text("PGDN.KEY", row=7, col=22)
    s.keys("PageDown")
    s.wait_for(lambda scr: scr.char(5, 10) == 0xB2 and scr.text(HELP_ROW, 54, 8) == "OLD.KEY ",
               what="the window gone, the name kept")
    expect(not (work / "PGDN.KEY").exists(), "PgDn writes nothing")


def test_open_file_here_and_in_another_directory(ctx):
    work = ctx.tmp / "work"
    (work / "SUB").mkdir(parents=True)
    (work / "A.KEY").write_bytes(key_file({0: (0x4000, b"xyz")}))           # F6
    other = key_file({0: (0x4000, b"sub")})
    (work / "SUB" / "B.KEY").write_bytes(other)
    s = start(ctx, cwd=work)

    s.keys("f")
    s.wait_for(lambda scr: scr.char(2, 8) == 0xDA, what="the File menu")
    s.type("o")
    scr = s.wait_for(lambda scr: scr.text(7, 25, 6) == "A.KEY ", what="the pick list")
    expect(help_text(scr) == "Open hot key file", "help line", scr)
    s.keys("Enter")                               # the first entry: A.KEY
    s.wait_for(lambda scr: on_menu(scr, "A.KEY"), what="A.KEY current")
    enter_test(s)
    s.keys("F6")
    got = s.com1.read_until(lambda b: len(b) >= 3)
    expect(got == b"xyz", "A.KEY's hot key sends %s" % got.hex(" "))
    s.keys("M-m")
    s.wait_for(lambda scr: on_menu(scr, "A.KEY"), what="the menu")

    # A.KEY, QLXTEST.KEY, ../, SUB/: into SUB, then its B.KEY
    s.keys("f")
    s.wait_for(lambda scr: scr.char(2, 8) == 0xDA, what="the File menu")
    s.type("o")
    s.wait_for(lambda scr: scr.text(10, 25, 5) == "SUB/ ", what="the pick list with SUB/")
    s.keys("Down", "Down", "Down", "Enter")
    s.wait_for(lambda scr: scr.text(7, 25, 6) == "B.KEY ", what="SUB's list")
    s.keys("Enter")
    s.wait_for(lambda scr: on_menu(scr, "B.KEY"), what="B.KEY current")
    enter_test(s)
    s.keys("F6")
    got = s.com1.read_until(lambda b: len(b) >= 3)
    expect(got == b"sub", "SUB/B.KEY's hot key sends %s" % got.hex(" "))
    expect(sorted(p.name for p in work.iterdir()) == ["A.KEY", "QLXTEST.KEY", "SUB"],
           "nothing is made in the working directory: %s" % sorted(p.name for p in work.iterdir()))
    expect((work / "SUB" / "B.KEY").read_bytes() == other, "the picked file is only read")


def test_chinese_build_editor(ctx):
    s = start(ctx, "qlxtest-cn")
    scr = open_editor(s, 4, encoding="gb2312", help_="定义,编辑一个测试热键.")
    want = " 热键4:[Nul     ] 数据:[0   个字符] 位置:0   "
    n = len(want.encode("gb2312"))
    expect(info(scr, n, "gb2312") == want, "info line %r" % info(scr, n, "gb2312"), scr)
    expect(scr.attrs(INFO_ROW, 19, 8) == [0x3C] * 8 and scr.attr(INFO_ROW, 18) == 0x1B,
           "the key name at inner columns 10-17", scr)
    s.keys("Enter")
    scr = s.wait_for(lambda scr: scr.attrs(INFO_ROW, 19, 8) == [0x4E] * 8, what="the capture colours")
    expect(scr.cursor == (INFO_ROW, 19), "capture cursor on column 10", scr)
    s.keys("F5")
    s.wait_for(lambda scr: scr.text(INFO_ROW, 19, 8) == "F5      ", what="F5 bound")
    s.keys("Tab", "Enter")
    s.wait_for(lambda scr: help_text(scr, "gb2312").startswith("<Arrow>"), what="the data editor")
    s.type("Z")
    s.wait_for(lambda scr: editor_cell(scr, 0) == ("5A ", b" Z "), what="Z in the editor")
    s.keys("C-End", "PageDown")
    s.wait_for(lambda scr: scr.char(2, 8) == 0xB2 and scr.text(HELP_ROW, 0, 23) == WELCOME,
               what="saved and closed")
    record = (s.cwd / "QLXTEST.KEY").read_bytes()[4 * RECORD:5 * RECORD]
    expect(record[:5] == bytes([0x00, 0x3F, 0x01, 0x00, 0x5A]), "record 4: %s" % record[:6].hex(" "))

    # Save File as: one inner row
    s.keys("f")
    s.wait_for(lambda scr: scr.char(2, 8) == 0xDA, what="the File menu")
    s.type("s")
    label = "文件名:"
    scr = s.wait_for(lambda scr: scr.text(6, 12, len(label.encode("gb2312")), "gb2312") == label,
                     what="the Chinese Save File as window")
    expect(scr.char(7, 10) == 0xC8 and scr.char(7, 40) == 0xBC, "window rows 5-7", scr)
    s.type("cn.key")
    s.wait_text("CN.KEY", row=6, col=20)
    s.keys("Enter")
    s.wait_for(lambda scr: scr.text(HELP_ROW, 54, 6) == "CN.KEY", what="CN.KEY current")
    expect((s.cwd / "CN.KEY").read_bytes()[4 * RECORD:4 * RECORD + 5] == bytes([0x00, 0x3F, 0x01, 0x00, 0x5A]),
           "CN.KEY holds the table")


if __name__ == "__main__":
    qlxe2e.main()
