"""The rate slots on the real programs in tmux with a pseudo-terminal peer:
--rates puts its rates in the settings dialog's baud rate group (its
layout otherwise unchanged); 57600 chosen and saved runs the peer's line at
57600 (stty -F reads it back) and writes Rates= and BaudRate=1; a restart
without --rates runs at 57600 from the file; a refused --rates gives the
usage and exit 2, a refused Rates= a warning and the default table; the
Chinese build the same; and a 60 s flood at 115200 (11 520 bytes a
second) shown on the test screen whole and in order."""

import os
import subprocess
import termios
import time

import qlxe2e
from qlxe2e import expect, E2EError
import rate_flood
import test_qlxtest_shell as shell
from test_qlxtest_term import enter_test, leave
from test_rfc2217 import Ser2net, wire_events

FAST = "115200,57600,38400,19200"
INI = "QLXTest.ini"


def stty_speed(pty):
    """The line's speed as a tool other than ours reads it."""
    out = subprocess.run(["stty", "-F", pty.path, "speed"], capture_output=True, text=True, check=True).stdout
    return int(out.strip())


def wait_stty(pty, rate, what, timeout=10.0):
    deadline = time.monotonic() + timeout
    while stty_speed(pty) != rate:
        if time.monotonic() > deadline:
            raise E2EError("%s: stty -F gives speed %d, want %d" % (what, stty_speed(pty), rate))
        time.sleep(0.02)


def expect_baud_group(scr, labels, chosen):
    """The baud rate group where the dialog always had it: its box, its
    label, one item a row from (11, 24)."""
    expect(scr.text(10, 23, 12) == " Baud Rates ", "the group's label", scr)
    expect(scr.char(10, 22) == 0xDA and scr.char(15, 37) == 0xD9, "the group's box", scr)
    for i, label in enumerate(labels):
        want = ("(*) " if i == chosen else "( ) ") + label
        expect(scr.text(11 + i, 24, len(want)) == want and scr.text(11 + i, 24 + len(want), 1) == " ",
               "item %d %r" % (i, want), scr)
    for row, col, text in [(6, 23, " COM Port "), (6, 41, " Data Bits "), (10, 41, " Parity "),
                           (17, 26, "   OK   "), (17, 43, " Cancel ")]:
        expect(scr.text(row, col, len(text)) == text, "%r at (%d,%d)" % (text, row, col), scr)


def choose_57600_and_save(s):
    s.keys("Tab", "Tab", "Down", "Space")
    s.wait_for(lambda scr: shell.chosen(scr, 12, 24, "57600"), what="57600 chosen")
    s.keys("Tab", "Tab")
    s.wait_for(lambda scr: scr.attr(17, 26) == 0xE3, what="focus on OK")
    s.keys("Enter")
    s.wait_for(lambda scr: scr.char(5, 20) == shell.SHADE, what="dialog accepted")


def test_rates_on_the_command_line_then_saved_then_from_the_file(ctx):
    s = shell.start(ctx, args=["--rates", FAST], wirelog=True)
    wait_stty(s.com1, 115200, "slot 0 at start")
    scr = shell.open_settings(s)
    expect_baud_group(scr, FAST.split(","), 0)
    choose_57600_and_save(s)
    wait_stty(s.com1, 57600, "after choosing 57600")
    ini = (s.cwd / INI).read_bytes()
    expect(b"BaudRate=1\r\n" in ini and b"Rates=115200,57600,38400,19200\r\n" in ini, "the file: %r" % ini)
    leave(s)
    lines = [e for e in wire_events(s) if e.startswith("line ")]
    expect(lines == ["line 115200 8N1", "line 57600 8N1"], "the wire log's line entries: %s" % lines)

    again = ctx.start("qlxtest", cwd=s.cwd)
    again.wait_for(lambda scr: shell.on_bar(scr), what="the second start")
    wait_stty(again.com1, 57600, "restarted without --rates")
    scr = enter_test(again)
    expect(scr.contains("Rate:57600"), "the summary names the file's rate", scr)
    again.keys("M-m")
    scr = shell.open_settings(again)
    expect_baud_group(scr, FAST.split(","), 1)
    again.keys("Escape")
    again.wait_for(lambda scr: scr.char(5, 20) == shell.SHADE, what="dialog closed")
    leave(again)
    expect(again.stderr().strip() == "", "no warning: %r" % again.stderr())


def test_an_rfc2217_server_runs_its_port_at_the_slot_s_rate(ctx):
    far = ctx.pty()
    with Ser2net(ctx, far.path) as server:
        s = shell.start(ctx, com1=server.url, args=["--rates", FAST])
        wait_stty(far, 115200, "the server's port at slot 0")
        shell.open_settings(s)
        choose_57600_and_save(s)
        wait_stty(far, 57600, "the server's port after choosing 57600")
        leave(s)


def test_a_refused_rate_on_the_command_line_gives_the_usage_and_exit_2(ctx):
    for rates, fault in (("115201", "rates: '115201' is not a rate the UART can run"), ("7", "rates: '7' is not"),
                         ("9600,4800,2400,1200,600", "rates: more than 4"), ("fast", "rates: 'fast' is not a number"),
                         ("", "option '--rates' needs rates")):
        s = ctx.start("qlxtest", args=["--rates", rates])
        expect(s.wait_exit() == 2, "--rates %r: exit code %s" % (rates, s.exit_code))
        err = s.stderr()
        expect(err.startswith("qlxtest: " + fault) and "\nUsage: qlxtest " in err, "--rates %r: %r" % (rates, err))
        expect(s.screen() is None, "no screen taken for --rates %r" % rates)
        s.close()


def test_a_refused_rates_key_is_warned_about_and_the_default_runs(ctx):
    work = ctx.tmp / "work"
    work.mkdir()
    text = b"[ComSets]\r\nComPort=0\r\nBaudRate=1\r\nDataBits=0\r\nParityBits=0\r\nRates=115201,57600\r\n"
    (work / INI).write_bytes(text)
    s = shell.start(ctx, cwd=work)
    wait_stty(s.com1, 4800, "slot 1 of the default table")
    scr = shell.open_settings(s)
    expect_baud_group(scr, ["9600", "4800", "2400", "1200"], 1)
    s.keys("Escape")
    s.wait_for(lambda scr: scr.char(5, 20) == shell.SHADE, what="dialog closed")
    leave(s)
    expect((work / INI).read_bytes() == text, "the file untouched without a save")
    expect("qlxtest: QLXTest.ini: Rates=115201,57600 refused ('115201' is not a rate the UART can run"
           in s.stderr() and "the baud rates are 9600,4800,2400,1200" in s.stderr(),
           "the warning: %r" % s.stderr())


def test_the_chinese_build_takes_the_rates_too(ctx):
    title = " 设置通讯端口参数 "
    s = ctx.start("qlxtest-cn", args=["--rates", FAST])
    s.wait_for(lambda scr: shell.on_bar(scr), what="the start screen")
    wait_stty(s.com1, 115200, "slot 0 at start")
    scr = shell.open_settings(s, title=title, encoding="gb2312")
    expect_baud_group_cn = [(11 + i, "(%s) %s" % ("*" if i == 0 else " ", r)) for i, r in enumerate(FAST.split(","))]
    for row, want in expect_baud_group_cn:
        expect(scr.text(row, 24, len(want)) == want, "row %d %r" % (row, want), scr)
    s.keys("Escape")
    s.wait_for(lambda scr: scr.char(5, 20) == shell.SHADE, what="dialog closed")
    s.type("t")
    scr = s.wait_for(lambda scr: scr.char(2, 0) == 0xC9, what="the test screen")
    summary = "端口:COM1 波特率:115200 数据位:8 校验位:None".encode("gb2312")
    expect(scr.raw(1, 36, len(summary)) == summary, "the summary within its 44 columns: %r" % scr.raw(1, 36), scr)
    s.keys("M-m")
    leave(s)


def test_a_60_s_flood_at_115200_shows_whole_and_in_order(ctx):
    # A sanitizer's build runs many times slower than the program users
    # get and cannot take 11 520 bytes a second into its 1024-byte queue;
    # there the line still runs at 115200, with the bytes sent at the pace
    # of a 9600-baud stream, for the races rather than the pace.
    sanitized = bool(os.environ.get("QLX_SANITIZED"))
    seconds = float(os.environ.get("QLX_FLOOD_SECONDS", "10" if sanitized else "60"))
    rate = 960 if sanitized else 11520
    s = shell.start(ctx, args=["--rates", "115200"])
    wait_stty(s.com1, 115200, "the line at 115200")
    enter_test(s)
    stream = rate_flood.make_stream(int(seconds * rate))
    watcher = rate_flood.Watcher(s, stream)
    feeder = rate_flood.Feeder(s.com1.master, stream, rate)
    watcher.start()
    feeder.start()
    feeder.join(seconds * 3 + 30)
    expect(feeder.error is None and feeder.sent == len(stream),
           "the peer wrote %d of %d bytes (%s)" % (feeder.sent, len(stream), feeder.error))
    tail = stream[-200:]
    s.wait_for(lambda scr: rate_flood.shown_bytes(scr).endswith(tail), timeout=max(20.0, 2 * seconds),
               what="the flood's last bytes")
    watcher.stop.set()
    watcher.join()
    watcher.add(rate_flood.shown_bytes(s.screen()))  # the last screen, should the watcher have missed it
    expect(not watcher.breaks, "the screen broke the stream: %s" % watcher.breaks)
    expect(watcher.verified_end == len(stream), "verified %d of %d bytes" % (watcher.verified_end, len(stream)))
    # Stretches between two dumps the reader did not catch are no fault of
    # the program: what follows them still starts where it must.
    unseen = sum(b - a for a, b in watcher.unseen)
    print("  %d dumps, %d bytes between dumps not seen" % (watcher.dumps, unseen))
    s.keys("M-m")
    leave(s)


if __name__ == "__main__":
    qlxe2e.main()
