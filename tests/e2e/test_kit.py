"""kitdemo in tmux: the window kit's menu bar, pull-down, dialog fields,
file pick dialog, error box and exit box, seen through the screen dump."""

import qlxe2e
from qlxe2e import expect

STATUS_ROW = 24


def start(ctx, cwd=None):
    s = ctx.start("kitdemo", com1=False, cwd=cwd)
    s.wait_text("Window Kit Demo", row=0)
    s.wait_text("Ready", row=STATUS_ROW)
    return s


def status(s, text):
    return s.wait_text(text, row=STATUS_ROW, col=0)


def test_screen_and_menu_bar(ctx):
    s = start(ctx)
    scr = s.screen()
    # Centred as the kit centres: 80 / 2 - 15 / 2 = 33.
    expect(scr.text(0, 33, 15) == "Window Kit Demo", "title not centred", scr)
    expect(scr.attr(0, 33) == 0x3E and scr.attr(0, 0) == 0x3E, "title row attribute", scr)
    expect(scr.char(5, 5) == 0xB2 and scr.attr(5, 5) == 0x17, "desktop fill", scr)
    expect(scr.text(1, 0, 16) == "  Dialog   File ", "bar labels", scr)
    # The bar is being read: its first title is highlighted, hot letters in red.
    expect(scr.attrs(1, 1, 8) == [0x1F] * 8, "Dialog not highlighted", scr)
    expect(scr.attr(1, 11) == 0xF4 and scr.attr(1, 12) == 0xF1, "hot letter F", scr)
    expect(not scr.blink, "blinking should be off", scr)
    s.keys("Escape")
    status(s, "Menu gave -27")


def test_dialog_radio_text_field_and_ok(ctx):
    s = start(ctx)
    s.keys("Enter")
    scr = s.wait_text(" Dialog ", row=5)
    expect(scr.text(7, 24, 7) == "(*) Red", "radio items", scr)
    expect(scr.attr(7, 24) == 0x3E, "cursor item in the field attribute", scr)
    expect(scr.attr(16, 23) == 0x08 and scr.attr(10, 60) == 0x08, "shadow", scr)
    s.keys("Down", "Space")
    s.wait_text("(*) Green", row=8, col=24)
    s.keys("Tab")
    s.type("bob")
    scr = s.wait_text("BOB       ", row=7, col=44)
    expect(scr.cursor_shown and scr.cursor == (7, 47), "cursor in the text field", scr)
    s.keys("Tab", "Enter")
    scr = status(s, "Colour=Green Name=BOB")
    expect(scr.char(7, 24) == 0xB2 and scr.attr(16, 23) == 0x17, "dialog and shadow gone", scr)
    expect(not scr.cursor_shown, "cursor hidden again", scr)


def test_dialog_cancel_by_mouse_and_pgup(ctx):
    s = start(ctx)
    s.keys("Enter")
    s.wait_text(" Dialog ", row=5)
    s.click(13, 45)                      # " Cancel " at inner row 7, column 22
    status(s, "Dialog cancelled")
    s.keys("d")
    s.wait_text(" Dialog ", row=5)
    s.click(9, 25)                       # the third item: Blue
    s.wait_text("(*) Blue", row=9, col=24)
    s.keys("PageUp")
    status(s, "Dialog cancelled")


def test_pull_down_error_box_by_mouse(ctx):
    s = start(ctx)
    s.click(1, 12)                       # " File "
    scr = s.wait_text(" Pick File ", row=3, col=11)
    expect(scr.attr(3, 12) == 0x1F, "first item highlighted", scr)
    expect(scr.attr(4, 12) == 0x74, "hot letter E", scr)
    s.click(4, 14)                       # " Error Box "
    # Not " Error " alone: the pull-down's own " Error Box " holds it too.
    scr = s.wait_text(" Demo error ")
    r, c = scr.find(" Demo error ")
    expect(scr.attr(r, c) == 0x40, "error box interior", scr)
    s.keys("a")
    scr = status(s, "Error box closed")
    expect(scr.find(" Demo error ") is None, "error box still shown", scr)


def test_file_pick(ctx):
    work = ctx.tmp / "files"
    (work / "sub").mkdir(parents=True)
    (work / "TEST.KEY").write_bytes(b"x")
    (work / "notes.txt").write_bytes(b"x")
    (work / "sub" / "INNER.KEY").write_bytes(b"x")
    s = start(ctx, cwd=work)
    s.keys("f", "p")
    scr = s.wait_text("File Pick", row=3)
    expect(scr.text(7, 25, 9) == "TEST.KEY ", "matching file first", scr)
    expect(scr.text(8, 25, 4) == "../ " and scr.text(9, 25, 4) == "sub/", "then directories", scr)
    expect(scr.find("notes.txt") is None, "mask not applied", scr)
    expect(scr.attr(7, 25) == 0x3E, "first entry highlighted", scr)
    s.keys("Down", "Down", "Enter")      # into sub/
    s.wait_text("INNER.KEY", row=7, col=25)
    s.keys("Enter")
    status(s, "Picked INNER.KEY")
    s.keys("f", "p")
    scr = s.wait_text("File Pick", row=3)
    shown = str(work) if len(str(work)) <= 30 else "..." + str(work)[-27:]
    expect(scr.text(4, 24, 30).rstrip() == shown, "the old directory is current again", scr)
    s.keys("Escape")
    status(s, "No file picked")


def test_alt_x_in_a_dialog_then_exit(ctx):
    s = start(ctx)
    s.keys("Enter")
    before = s.wait_text(" Dialog ", row=5)
    s.keys("M-x")
    scr = s.wait_text(" Sure Exit (Y/N) ? ", row=9, col=11)
    expect(scr.attr(9, 12) == 0x47, "exit box attribute", scr)
    s.keys("n")
    after = s.wait_for(lambda scr: scr.find("Sure Exit") is None, what="exit box closed")
    expect(after.data[:4000] == before.data[:4000], "the dialog did not come back unchanged", after)
    s.keys("Escape")
    status(s, "Dialog cancelled")
    s.keys("M-x")
    s.wait_text(" Sure Exit (Y/N) ? ", row=9, col=11)
    s.keys("Y")
    expect(s.wait_exit() == 0, "exit code %r" % s.exit_code)
    s.expect_terminal_restored()
    last = s.screen()
    expect(all(last.char(r, c) == 0x20 and last.attr(r, c) == 0x07 for r in range(25) for c in range(80)),
           "Win_close_all should leave blanks in 0x07", last)


if __name__ == "__main__":
    qlxe2e.main()
