"""pcdemo in tmux: tables drawn, key codes and mouse presses reported, F10
and Alt-X end it with 0, the terminal is given back."""

import signal

import qlxe2e
from qlxe2e import expect

KEY_ROW, HISTORY_ROW, MOUSE_ROW, BLINK_ROW = 20, 21, 22, 23
TABLE_TOP, CHARS_LEFT, ATTRS_LEFT = 2, 2, 42


def start(ctx):
    s = ctx.start("pcdemo", com1=False)
    s.wait_text("Key: (press one)", row=KEY_ROW)
    return s


def last_key(scr):
    return scr.text(KEY_ROW, 5, 4)


def press(s, key, code):
    """Press `key` (a tmux name, or bytes) and wait for its code on the key row."""
    if isinstance(key, bytes):
        s.send_bytes(key)
    else:
        s.keys(key)
    return s.wait_for(lambda scr: last_key(scr) == code, what="key %r as %s" % (key, code))


def test_tables_show_every_character_and_attribute(ctx):
    s = start(ctx)
    scr = s.screen()
    for value in range(256):
        hi, lo = value >> 4, value & 15
        expect(scr.char(TABLE_TOP + 1 + hi, CHARS_LEFT + 2 + 2 * lo) == value,
               "character %02X not in its cell" % value, scr)
        expect(scr.attr(TABLE_TOP + 1 + hi, ATTRS_LEFT + 2 + 2 * lo) == value,
               "attribute %02X not in its cell" % value, scr)
    expect(not scr.blink, "blinking should start off (bright backgrounds)", scr)
    expect(not scr.cursor_shown, "the cursor should be hidden", scr)


def test_keys_show_their_enhanced_codes(ctx):
    s = start(ctx)
    cases = [
        ("a", "1E61"), ("A", "1E41"), ("C-a", "1E01"), ("5", "0635"),
        ("F1", "3B00"), ("S-F1", "5400"), ("C-F1", "5E00"), ("M-F1", "6800"),
        ("F12", "8600"), ("C-End", "75E0"), ("C-DC", "93E0"), ("Up", "48E0"),
        ("Home", "47E0"), ("PageUp", "49E0"), ("PageDown", "51E0"), ("IC", "52E0"),
        ("DC", "53E0"), ("End", "4FE0"), ("Enter", "1C0D"), ("Tab", "0F09"),
        ("BTab", "0F00"), ("BSpace", "0E08"), (b"\x08", "0E7F"), ("M-m", "3200"),
        ("M-c", "2E00"), ("M-1", "7800"), ("M-0", "8100"), ("Escape", "011B"),
    ]
    for key, code in cases:
        press(s, key, code)
    # The older BIOS functions see the grey keys folded.
    press(s, "C-End", "75E0")
    scr = s.wait_text("standard 7500", row=KEY_ROW)
    press(s, "Escape", "011B")
    # The row below keeps the codes before the last one, newest first.
    scr = s.screen()
    before = " 75E0 011B" + "".join(" " + code for _, code in reversed(cases[-3:-1]))
    expect(scr.text(HISTORY_ROW, 7, len(before)) == before, "history row wrong", scr)


def test_non_ascii_character_arrives_as_its_code_page_byte(ctx):
    s = start(ctx)
    s.type("\u00e9")                     # e acute: code page 437 0x82
    scr = s.wait_for(lambda scr: last_key(scr) == "0082", what="e acute as 0082")
    expect(scr.char(KEY_ROW, scr.text(KEY_ROW).index("char 82 ") + 8) == 0x82,
           "the character itself is not shown", scr)


def test_mouse_presses_show_button_and_position(ctx):
    s = start(ctx)
    s.click(5, 10)
    s.wait_text("Mouse: left button at row 5 col 10 (1 press)", row=MOUSE_ROW)
    s.click(24, 79, button=2)            # SGR button 2 is the right button
    s.wait_text("Mouse: right button at row 24 col 79", row=MOUSE_ROW)


def test_f2_switches_blinking(ctx):
    s = start(ctx)
    s.keys("F2")
    scr = s.wait_for(lambda scr: scr.blink, what="blink switched on")
    expect(scr.text(BLINK_ROW).startswith("Blink: on"), "blink line not updated", scr)
    s.keys("F2")
    s.wait_for(lambda scr: not scr.blink, what="blink switched off again")


def test_f10_ends_with_0_and_gives_the_terminal_back(ctx):
    s = start(ctx)
    press(s, "a", "1E61")
    s.keys("F10")
    code = s.wait_exit()
    expect(code == 0, "exit code %r, want 0" % code)
    s.expect_terminal_restored()
    expect(s.stderr() == "", "unexpected standard error: %r" % s.stderr())


def test_alt_x_ends_with_0(ctx):
    s = start(ctx)
    s.keys("M-x")
    code = s.wait_exit()
    expect(code == 0, "exit code %r, want 0" % code)
    s.expect_terminal_restored()
    expect(s.stderr() == "", "unexpected standard error: %r" % s.stderr())


def test_sigterm_ends_it_and_gives_the_terminal_back(ctx):
    s = start(ctx)
    s.signal(signal.SIGTERM)
    code = s.wait_exit()
    expect(code == 128 + signal.SIGTERM, "exit code %r, want %d" % (code, 128 + signal.SIGTERM))
    s.expect_terminal_restored()
    expect(s.stderr() == "", "unexpected standard error: %r" % s.stderr())


if __name__ == "__main__":
    qlxe2e.main()
