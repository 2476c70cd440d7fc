"""The end-to-end harness itself, on plain shell commands: environment and
working directory reach the program, exit codes and signals come back, the
serial pseudo-terminals carry bytes both ways, screen dumps parse."""

import os
import signal
import time

import qlxe2e
from qlxe2e import expect


def test_environment_directory_and_exit_code(ctx):
    work = ctx.tmp / "work"
    s = ctx.start("/bin/sh", args=["-c", 'pwd > out.txt; echo "$FOO" >> out.txt; echo oops >&2; exit 3'],
                  env={"FOO": "bar baz"}, cwd=work)
    code = s.wait_exit()
    expect(code == 3, "exit code %r, want 3" % code)
    lines = (work / "out.txt").read_text().splitlines()
    expect(lines == [str(work.resolve()), "bar baz"], "program saw %r" % lines)
    expect(s.stderr() == "oops\n", "stderr %r" % s.stderr())
    s.expect_terminal_restored()


def test_serial_ptys_carry_bytes_both_ways(ctx):
    s = ctx.start("/bin/sh", args=["-c", 'exec cat < "$QLX_COM1" > "$QLX_COM1"'], com2=True)
    expect(s.env["QLX_COM1"] == s.com1.path and s.env["QLX_COM2"] == s.com2.path,
           "QLX_COM1/2 are not the ptys: %r" % s.env)
    expect(os.path.exists(s.com2.path), "COM2 pty missing")
    data = bytes(range(256))
    s.com1.write(data)
    back = s.com1.read_exact(len(data), timeout=5)
    expect(back == data, "echo gave %s" % back.hex(" "))
    expect(s.com1.read(timeout=0.2) == b"", "extra bytes came back")
    s.signal(signal.SIGTERM)
    code = s.wait_exit()
    expect(code == 128 + signal.SIGTERM, "exit code %r after SIGTERM" % code)


def test_keys_reach_the_program_as_terminal_bytes(ctx):
    # `head -c` in raw mode shows exactly what tmux sends for each key.
    out = ctx.tmp / "keys.bin"
    s = ctx.start("/bin/sh", args=["-c", "stty raw -echo; head -c 14 > %s; stty sane" % out])
    time.sleep(0.3)   # the shell has to reach head before the keys go
    s.keys("a", "C-End", "M-x")
    s.send_bytes(b"\x08")
    s.click(0, 1)
    code = s.wait_exit()
    expect(code == 0, "exit code %r" % code)
    got = out.read_bytes()
    expect(got == b"a\x1b[1;5F\x1bx\x08\x1b[<0", "keys arrived as %r" % got)


def test_pty_reads_leave_later_bytes_for_the_next_read(ctx):
    p = ctx.pty()
    os.write(p.slave, b"hello world")      # as a program on the slave side would
    expect(p.read_exact(5) == b"hello", "read_exact")
    expect(p.read_until(b"wor") == b" wor", "read_until bytes")
    os.write(p.slave, b"XYZ")
    got = p.read(timeout=2, quiet=0.1)
    expect(got == b"ldXYZ", "read gave %r" % got)
    expect(p.received == bytearray(b"hello worldXYZ"), "received %r" % p.received)
    p.write(b"to the program")
    expect(os.read(p.slave, 100) == b"to the program", "write")


def test_screen_dump_parsing(ctx):
    data = bytearray(b" \x07" * (25 * 80)) + bytes([3, 7, 1, 0])
    for i, ch in enumerate(b"Hello"):
        data[(2 * 80 + 10 + i) * 2] = ch
        data[(2 * 80 + 10 + i) * 2 + 1] = 0x1E
    scr = qlxe2e.Screen(bytes(data))
    expect(scr.text(2, 10, 5) == "Hello", "text %r" % scr.text(2, 10, 5))
    expect(scr.text(2).strip() == "Hello", "row text %r" % scr.text(2))
    expect(scr.char(2, 10) == ord("H") and scr.attr(2, 10) == 0x1E, "cell wrong")
    expect(scr.attrs(2, 9, 3) == [0x07, 0x1E, 0x1E], "attrs %r" % scr.attrs(2, 9, 3))
    expect(scr.cursor == (3, 7) and scr.cursor_shown and not scr.blink, "cursor %r" % (scr.cursor,))
    expect(scr.find("llo") == (2, 12), "find %r" % (scr.find("llo"),))


if __name__ == "__main__":
    qlxe2e.main()
