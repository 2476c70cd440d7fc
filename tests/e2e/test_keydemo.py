"""keydemo in tmux against keypad-sim on a pseudo-terminal: the screen, F1,
F2 after a time-out, the F3 demonstration in its outcomes, F9, F10, a
break, and refused transport keys files."""

import os
import pathlib
import signal
import subprocess
import threading
import time

import qlxe2e
from qlxe2e import expect, E2EError

KEYS = "".join("KEY%04dX\n" % (k * 1111) for k in range(10))

HEADER_ATTR, WORK_ATTR, FIELD_ATTR = 0x1E, 0x07, 0x1C
WORK_TOP, WORK_BOTTOM, STATUS_ROW = 4, 22, 23     # 0-based screen rows
WELCOME = "Welcome to Bramblevale!"


def keys_file(ctx, text=KEYS, mode=0o600, name="transport.keys"):
    path = ctx.tmp / name
    path.write_text(text)
    os.chmod(path, mode)
    return path


class Sim:
    """keypad-sim on a pseudo-terminal of its own, its output lines collected."""

    def __init__(self, ctx, keys, *args):
        env = dict(os.environ, KEYDEMO_KEYS=str(keys))
        self.proc = subprocess.Popen([str(ctx.bin / "keypad-sim"), "--pty"] + list(args),
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, env=env, text=True)
        self.lines = []
        self._cv = threading.Condition()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        first = self.wait_line(lambda l: l.startswith("PTY "), what="the PTY line")
        self.path = first.split(" ", 1)[1]

    def _read(self):
        for line in self.proc.stdout:
            with self._cv:
                self.lines.append(line.rstrip("\n"))
                self._cv.notify_all()
        with self._cv:
            self._cv.notify_all()

    def wait_line(self, pred, timeout=10.0, start=0, what=None):
        """The first line from index `start` on that satisfies `pred` (a
        function, or a text the line must equal)."""
        test = pred if callable(pred) else (lambda l: l == pred)
        deadline = time.monotonic() + timeout
        with self._cv:
            while True:
                for line in self.lines[start:]:
                    if test(line):
                        return line
                left = deadline - time.monotonic()
                if left <= 0 or self.proc.poll() is not None and not self._reader.is_alive():
                    raise E2EError("keypad-sim: %s not seen; its lines: %r; stderr: %s"
                                   % (what or pred, self.lines, self._stderr()))
                self._cv.wait(min(left, 0.1))

    def mark(self):
        with self._cv:
            return len(self.lines)

    def since(self, mark):
        with self._cv:
            return list(self.lines[mark:])

    def commands(self, mark=0):
        """The commands received since `mark`: open 1 / open 2 / download / close."""
        out = []
        for line in self.since(mark):
            if line in ("open 1", "open 2", "close"):
                out.append(line)
            elif line.startswith("download index"):
                out.append("download")
        return out

    def wait_commands(self, expected, mark=0, timeout=10.0):
        """The commands since `mark`, once they are `expected` or `timeout`
        has passed: the screen shows a read's outcome before the keypad has
        taken the close command that follows it."""
        deadline = time.monotonic() + timeout
        while True:
            got = self.commands(mark)
            if got == expected or time.monotonic() >= deadline:
                return got
            with self._cv:
                self._cv.wait(timeout=0.05)

    def _stderr(self):
        return "" if self.proc.poll() is None else self.proc.stderr.read()

    def close(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        for f in (self.proc.stdin, self.proc.stdout, self.proc.stderr):
            f.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


def start(ctx, sim, keys, args=(), port=1, **kwargs):
    wires = {"com1": sim.path if port == 1 else False, "com2": sim.path if port == 2 else False}
    s = ctx.start("keydemo", args=args, env={"KEYDEMO_KEYS": str(keys)}, **wires, **kwargs)
    s.wait_text(WELCOME, row=STATUS_ROW)
    return s


def finish(s, sim):
    """F10: exit code 0, the close command, nothing on standard error (a
    sanitizer's report would be there)."""
    mark = sim.mark()
    s.keys("F10")
    expect(s.wait_exit() == 0, "exit code %r, want 0" % s.exit_code)
    sim.wait_line("close", start=mark)
    expect(s.stderr() == "", "standard error: %r" % s.stderr())


def expect_closed_then_quiet(s, port="COM1"):
    """The wire log (wirelog=True) of the keypad's port: the close command is
    the last thing sent, and after it DTR and RTS go off."""
    events = [line.split(" ", 3)[3] for line in s.wirelog() if line.split(" ", 3)[2:3] == [port]]
    sent = " ".join(e[3:].split("  ")[0] for e in events if e.startswith("tx "))
    expect(sent.endswith("1B 5B 2F 33"), "%s: last bytes sent %r, want the close command" % (port, sent[-30:]))
    last_tx = max(i for i, e in enumerate(events) if e.startswith("tx "))
    modem = [i for i, e in enumerate(events) if e.startswith("modem ")]
    expect(modem and modem[-1] > last_tx and events[modem[-1]] == "modem DTR=0 RTS=0",
           "%s: DTR and RTS off after the close command: %r" % (port, events))


def work_lines(scr):
    """The working area's rows, trailing blanks cut, trailing empty rows dropped."""
    rows = [scr.text(r).rstrip() for r in range(WORK_TOP, WORK_BOTTOM + 1)]
    while rows and not rows[-1]:
        rows.pop()
    return rows


def wait_work(s, want, timeout=10.0):
    return s.wait_for(lambda scr: work_lines(scr) == want, timeout, "working area %r" % (want,))


def check_header(scr, label):
    expect(scr.text(0) == "*" * 80 and scr.text(2) == "*" * 80, "rows 1 and 3 are asterisks", scr)
    banner = scr.text(1)
    expect(banner.startswith(" DES Keypad Demo Program V1.0" + " " * 13), "banner start", scr)
    expect(banner[42] != " " and banner[70] != " " and banner[71:] == " " * 9,
           "maker's notice in columns 43-71", scr)
    keyline = " F1(Enter) F2(Retry) F3(DemoTest) F9(Clear) F10(Quit)"
    expect(scr.text(3) == keyline + " " * (75 - len(keyline)) + label + " ", "key line and port label", scr)
    expect(scr.text(STATUS_ROW) == WELCOME.ljust(80), "status line", scr)
    for row in (0, 1, 2, 3, STATUS_ROW):
        expect(scr.attrs(row) == [HEADER_ATTR] * 80, "row %d in 0x1E" % (row + 1), scr)


def test_screen_layout_on_com1_and_com2(ctx):
    keys = keys_file(ctx)
    with Sim(ctx, keys) as sim:
        s = start(ctx, sim, keys)
        scr = s.wait_stable()
        check_header(scr, "COM1")
        for row in list(range(WORK_TOP, WORK_BOTTOM + 1)) + [24]:
            expect(scr.text(row) == " " * 80 and scr.attrs(row) == [WORK_ATTR] * 80,
                   "row %d blank in 0x07" % (row + 1), scr)
        expect(scr.cursor == (WORK_TOP, 0), "cursor at the working area's corner", scr)
        s.keys("Enter", "a", "F5")
        scr = s.wait_stable()
        expect(work_lines(scr) == [], "Enter, letters and F5 change nothing", scr)
        s.keys("F10")
        expect(s.wait_exit() == 0, "F10 ends with 0")
    with Sim(ctx, keys) as sim:
        s = start(ctx, sim, keys, args=["2"], port=2)
        check_header(s.wait_stable(), "COM2")
        s.keys("F10")
        s.wait_exit()
    with Sim(ctx, keys) as sim:
        s = start(ctx, sim, keys, args=["COM2"], port=1)
        check_header(s.wait_stable(), "COM1")
    # Only the first argument's first character chooses the port.
    for args, port in ((["22"], 2), (["2x"], 2), (["1"], 1), (["x2"], 1)):
        with Sim(ctx, keys) as sim:
            s = start(ctx, sim, keys, args=args, port=port)
            check_header(s.wait_stable(), "COM%d" % port)
            finish(s, sim)


def test_f1_reads_the_keypads_password(ctx):
    keys = keys_file(ctx)
    with Sim(ctx, keys, "--password", "abcd,12345678") as sim:
        s = start(ctx, sim, keys)
        s.keys("F1")
        wait_work(s, ["Enter password(1): abcd"])
        s.keys("F1")
        wait_work(s, ["Enter password(1): abcd", "Enter password(1): 12345678"])
        sim.wait_line("close", start=sim.mark() - 1)
        expect_commands(sim, ["open 1", "download", "close"] * 2)
        finish(s, sim)


def test_keypad_sim_prints_control_bytes_as_text(ctx):
    # A password typed with Esc, a quote, a backslash and a tab: the reply
    # line shows each as text a reader can type again, and no line the
    # simulator prints hands its terminal a control byte.
    keys = keys_file(ctx)
    with Sim(ctx, keys) as sim:
        s = start(ctx, sim, keys)
        mark = sim.mark()
        s.keys("F1")
        sim.wait_line(lambda line: line.startswith("type the password for read 1"), start=mark)
        sim.proc.stdin.write('\x1bab"\\\t\n')
        sim.proc.stdin.flush()
        line = sim.wait_line(lambda line: line.startswith("reply "), start=mark)
        expect(line == r'reply "\x1bab\"\\\x09"', "the reply line: %r" % line)
        raw = [line for line in sim.lines if any(ord(c) < 0x20 or ord(c) == 0x7F for c in line)]
        expect(not raw, "lines with control bytes: %r" % raw)
        sim.wait_line("close", start=mark)
        finish(s, sim)


def test_a_time_out_after_a_successful_read_writes_no_reply(ctx):
    keys = keys_file(ctx)
    with Sim(ctx, keys, "--password", "pin7", "--silent=0,1") as sim:
        s = start(ctx, sim, keys)
        s.keys("F1")
        wait_work(s, ["Enter password(1): pin7"])
        sim.wait_line("close")  # read 1's, before the mark
        mark = sim.mark()
        s.keys("F2")
        sim.wait_line("silent (read 2)", start=mark)
        wait_work(s, ["Enter password(1): pin7", "Enter password(2):"])
        wait_work(s, ["Enter password(1): pin7", "Enter password(2): (no reply)"], timeout=25)
        expect_commands(sim, ["open 2", "download"], mark=mark, what="no close after a time-out: %r")
        finish(s, sim)


def test_rejected_frames_write_bad_reply_and_close(ctx):
    # Read 2 has a stray byte ahead of its frame, read 3 a zero inside it,
    # read 4 a zero in its last digit.
    keys = keys_file(ctx)
    with Sim(ctx, keys, "--password", "good,bad2,bad3,bad4", "--stray=0,1,0,0", "--zero=,,5,17") as sim:
        s = start(ctx, sim, keys)
        s.keys("F1")
        wait_work(s, ["Enter password(1): good"])
        s.keys("F1")
        wait_work(s, ["Enter password(1): good", "Enter password(1): (bad reply)"])
        s.keys("F2")
        wait_work(s, ["Enter password(1): good", "Enter password(1): (bad reply)", "Enter password(2): (bad reply)"])
        sim.wait_line('reply "bad3" zero 5')
        s.keys("F2")
        wait_work(s, ["Enter password(1): good", "Enter password(1): (bad reply)"]
                  + ["Enter password(2): (bad reply)"] * 2)
        sim.wait_line('reply "bad4" zero 17')
        sim.wait_line("close", start=sim.mark() - 1)
        expect_commands(sim, ["open 1", "download", "close"] * 2 + ["open 2", "download", "close"] * 2)
        finish(s, sim)


def test_esc_on_the_pc_ends_a_read_without_close(ctx):
    # The keypad waits for its user; Esc at the terminal ends the read, so
    # the F2 pressed next starts a read of its own (a key pressed while a
    # read goes on would be thrown away).
    keys = keys_file(ctx)
    with Sim(ctx, keys) as sim:
        s = start(ctx, sim, keys)
        s.keys("F1")
        sim.wait_line(lambda l: l.startswith("type the password for read 1"), what="read 1 waiting")
        s.keys("Escape")
        wait_work(s, ["Enter password(1): (cancelled)"])
        s.keys("F2")
        sim.wait_line(lambda l: l.startswith("type the password for read 2"), what="F2's read after Esc")
        s.wait_text("Enter password(2): ", row=WORK_TOP + 1, col=0)
        expect_commands(sim, ["open 1", "download", "open 2", "download"])
        s.keys("Escape")
        wait_work(s, ["Enter password(1): (cancelled)", "Enter password(2): (cancelled)"])
        finish(s, sim)
        expect_commands(sim, ["open 1", "download", "open 2", "download", "close"])


def f3(s, typed):
    s.keys("F3")
    s.wait_text("Please Enter Source Password String:", row=WORK_TOP)
    s.type(typed)


# F3's cases: the keypad's answers, what is typed on the PC and how the
# field is left, the working area after, and every command the keypad takes
# up to the quit.  The quit's own close (F10) is the last command of each
# list: the positive sign that nothing else went out after F3's own close.
F3_CASES = [
    # name, --password, typed, shown in the field, key, working area, commands
    ("agrees_at_once", "pin1", "pin1", "pin1", "Enter",
     ["pin1", "", "User Enter Password:pin1", "User Password is OK!!!"],
     ["open 1", "download", "close", "close", "close"]),
    # The editor's limit and the keypad block's size are both 8; a ninth
    # character typed on the PC is not taken.
    ("eight_characters_agree", "A1b2C3d4", "A1b2C3d49", "A1b2C3d4", "Enter",
     ["A1b2C3d4", "", "User Enter Password:A1b2C3d4", "User Password is OK!!!"],
     ["open 1", "download", "close", "close", "close"]),
    ("agrees_on_the_second_retry", "nope,no,pass", "pass", "pass", "Enter",
     ["pass", "", "User Enter Password:nope", "User Retry Password1:no", "User Retry Password2:pass",
      "User Password is OK!!!"],
     ["open 1", "download", "close"] + ["open 2", "download", "close"] * 2 + ["close", "close"]),
    ("fails_four_times", "a,b,c,d", "12345678", "12345678", "Enter",
     ["12345678", "", "User Enter Password:a", "User Retry Password1:b", "User Retry Password2:c",
      "User Retry Password3:d", "User Password is Error!!!"],
     ["open 1", "download", "close"] + ["open 2", "download", "close"] * 3 + ["close", "close"]),
    ("with_esc_makes_no_read_and_still_closes", "abc", "abc", "abc", "Escape",
     ["abc", "", "User Password is Error!!!"],
     ["close", "close"]),
    ("with_an_empty_enter_makes_no_read_and_still_closes", "abc", "", "", "Enter",
     ["", "", "User Password is Error!!!"],
     ["close", "close"]),
]


def f3_test(name, passwords, typed, shown, key, lines, commands):
    def test(ctx):
        keys = keys_file(ctx)
        with Sim(ctx, keys, "--password", passwords) as sim:
            s = start(ctx, sim, keys)
            f3(s, typed)
            s.wait_for(lambda scr: scr.text(WORK_TOP + 1, 0, 8) == shown.ljust(8)
                       and scr.attrs(WORK_TOP + 1, 0, 8) == [FIELD_ATTR] * 8, what="the field holding %r" % shown)
            s.keys(key)
            scr = wait_work(s, ["Please Enter Source Password String:"] + lines)
            expect(scr.attrs(WORK_TOP + 1, 0, 8) == [FIELD_ATTR] * 8, "the field stays in 0x1C", scr)
            finish(s, sim)
            expect_commands(sim, commands)
    test.__name__ = "test_f3_" + name
    return test


for _case in F3_CASES:
    globals()["test_f3_" + _case[0]] = f3_test(*_case)


def test_working_window_scrolls_inside_rows_5_to_23(ctx):
    # 22 reads fill the window's 19 rows and scroll it; then F3 puts its
    # field on the bottom row, and the lines after it scroll the field up.
    reads = ["p%02d" % n for n in range(1, 23)]
    keys = keys_file(ctx)
    with Sim(ctx, keys, "--password", ",".join(reads + ["zz"])) as sim:
        s = start(ctx, sim, keys)
        for n, pw in enumerate(reads, 1):
            s.keys("F1")
            s.wait_for(lambda scr: work_lines(scr)[-1:] == ["Enter password(1): " + pw]
                       and scr.cursor[1] == 0, what="read %d shown" % n)
        lines = ["Enter password(1): " + pw for pw in reads]
        scr = wait_work(s, lines[-18:])
        expect(scr.cursor == (WORK_BOTTOM, 0), "cursor on the window's bottom row", scr)
        check_header(scr, "COM1")
        expect(scr.text(24) == " " * 80 and scr.attrs(24) == [WORK_ATTR] * 80, "row 25 blank", scr)
        s.keys("F3")
        s.wait_text("Please Enter Source Password String:", row=WORK_BOTTOM - 1)
        s.type("zz")
        s.wait_for(lambda scr: scr.text(WORK_BOTTOM, 0, 2) == "zz"
                   and scr.text(WORK_BOTTOM - 1).rstrip() == "Please Enter Source Password String:",
                   what="the field on the bottom row")
        s.keys("Enter")
        scr = wait_work(s, lines[-13:] + ["Please Enter Source Password String:", "zz", "",
                                          "User Enter Password:zz", "User Password is OK!!!"])
        field_row = WORK_TOP + 14
        expect(scr.attrs(field_row, 0, 8) == [FIELD_ATTR] * 8, "the field scrolled up with its colour", scr)
        for row in range(WORK_TOP, WORK_BOTTOM + 1):
            if row != field_row:
                expect(scr.attrs(row) == [WORK_ATTR] * 80, "row %d in 0x07" % (row + 1), scr)
        expect(scr.cursor == (WORK_BOTTOM, 0), "cursor on the window's bottom row", scr)
        check_header(scr, "COM1")
        expect(scr.text(24) == " " * 80 and scr.attrs(24) == [WORK_ATTR] * 80, "row 25 blank", scr)
        finish(s, sim)


def test_f9_clears_only_the_working_area(ctx):
    keys = keys_file(ctx)
    with Sim(ctx, keys, "--password", "one") as sim:
        s = start(ctx, sim, keys)
        s.keys("F1")
        wait_work(s, ["Enter password(1): one"])
        s.keys("F9")
        scr = wait_work(s, [])
        check_header(scr, "COM1")
        expect(scr.cursor == (WORK_TOP, 0), "cursor back at the working area's corner", scr)
        finish(s, sim)


def test_f10_closes_the_keypad_and_says_goodbye(ctx):
    keys = keys_file(ctx)
    with Sim(ctx, keys) as sim:
        s = start(ctx, sim, keys, wirelog=True)
        s.keys("F10")
        expect(s.wait_exit() == 0, "exit code %r, want 0" % s.exit_code)
        s.expect_terminal_restored()
        expect_closed_then_quiet(s)
        expect("Brambleline Thanks!" in s.pane_text(), "farewell on the terminal:\n" + s.pane_text())
        # "\nBrambleline Thanks!\n\r" after the terminal is given back: an empty
        # line, the farewell, and the shell's next line from its first column.
        expect("qlxe2e: start keydemo\n\nBrambleline Thanks!\nqlxe2e: exit 0\n" in s.pane_text(),
               "farewell lines:\n" + s.pane_text())
        sim.wait_line("close")
        expect(s.stderr() == "", "standard error: %r" % s.stderr())


def test_sigterm_during_a_read_closes_the_keypad_first(ctx):
    keys = keys_file(ctx)
    with Sim(ctx, keys, "--silent") as sim:
        s = start(ctx, sim, keys, wirelog=True)
        s.keys("F1")
        sim.wait_line("silent (read 1)")
        mark = sim.mark()
        s.signal(signal.SIGTERM)
        expect(s.wait_exit() == 128 + signal.SIGTERM, "exit code %r" % s.exit_code)
        s.expect_terminal_restored()
        expect_closed_then_quiet(s)
        sim.wait_line("close", start=mark)
        expect(s.stderr() == "", "standard error: %r" % s.stderr())


COMMANDS = {"1B 5B 2F 31": "open 1", "1B 5B 2F 32": "open 2", "1B 5B 2F 33": "close"}
DOWNLOAD = "1B 5B 2F 34"
HEX_DIGITS = set("%02X" % ord(c) for c in "0123456789ABCDEF")


def expect_commands(sim, expected, mark=0, what="keypad saw %r"):
    """The keypad took `expected` since `mark` (waiting for the last of them)."""
    got = sim.wait_commands(expected, mark)
    expect(got == expected, what % (got,))


def commands_sent(s, port="COM1", what=""):
    """The keypad commands in the wire log's tx bytes of `port`, in order;
    fails on any byte that is not part of a whole command."""
    events = [line.split(" ", 3)[3] for line in s.wirelog() if line.split(" ", 3)[2:3] == [port]]
    sent = " ".join(e[3:].split("  ")[0] for e in events if e.startswith("tx ")).split()
    out, i = [], 0
    while i < len(sent):
        head = " ".join(sent[i:i + 4])
        if head in COMMANDS:
            out.append(COMMANDS[head])
            i += 4
        elif head == DOWNLOAD and len(sent) >= i + 22 and all(b in HEX_DIGITS for b in sent[i + 4:i + 22]):
            out.append("download")
            i += 22
        else:
            raise E2EError("%s%s: bytes %r at %d are no whole command; commands before: %r; all bytes: %s"
                           % (what, port, sent[i:i + 22], i, out, " ".join(sent)))
    return out


def test_a_break_right_after_f1_lets_the_command_being_sent_finish(ctx):
    # The open and the download take about 27 ms at 9600 baud: a SIGTERM
    # at these delays after F1 comes before, during or between them.  Each
    # command goes out whole, and the close command goes last.
    keys = keys_file(ctx)
    landed = []
    for delay_ms in (2, 5, 10, 20):
        with Sim(ctx, keys, "--silent") as sim:
            s = start(ctx, sim, keys, wirelog=True)
            pid = s.program_pid()
            s.keys("F1")
            time.sleep(delay_ms / 1000.0)
            os.kill(pid, signal.SIGTERM)
            expect(s.wait_exit() == 128 + signal.SIGTERM, "%d ms: exit code %r" % (delay_ms, s.exit_code))
            s.expect_terminal_restored()
            commands = commands_sent(s, what="%d ms: " % delay_ms)
            expect(commands and commands[-1] == "close" and "close" not in commands[:-1],
                   "%d ms: commands %r, want the close command last and once" % (delay_ms, commands))
            expect(commands[:-1] in ([], ["open 1"], ["open 1", "download"]),
                   "%d ms: commands before the close %r" % (delay_ms, commands))
            expect_closed_then_quiet(s)
            expect(s.stderr() == "", "%d ms: standard error: %r" % (delay_ms, s.stderr()))
            landed.append("%d ms: %s" % (delay_ms, " ".join(commands)))
    print("breaks after F1: " + "; ".join(landed))


def test_sigint_in_the_key_loop_closes_the_keypad_first(ctx):
    # SIGINT is what Ctrl-C on the terminal sends (the harness's wrapper
    # shell would take the key's signal too, so it goes to keydemo alone).
    keys = keys_file(ctx)
    with Sim(ctx, keys) as sim:
        s = start(ctx, sim, keys, args=["2"], port=2, wirelog=True)
        mark = sim.mark()
        s.signal(signal.SIGINT)
        expect(s.wait_exit() == 128 + signal.SIGINT, "exit code %r" % s.exit_code)
        s.expect_terminal_restored()
        expect_closed_then_quiet(s, "COM2")
        sim.wait_line("close", start=mark)
        expect(s.stderr() == "", "standard error: %r" % s.stderr())


def test_sigterm_in_the_f3_editor_closes_the_keypad_first(ctx):
    # The break comes while the editor holds a half-typed password (the
    # program wipes it and ends from inside the editor).
    keys = keys_file(ctx)
    with Sim(ctx, keys) as sim:
        s = start(ctx, sim, keys, wirelog=True)
        f3(s, "sec")
        s.wait_text("sec", row=WORK_TOP + 1, col=0)
        mark = sim.mark()
        s.signal(signal.SIGTERM)
        expect(s.wait_exit() == 128 + signal.SIGTERM, "exit code %r" % s.exit_code)
        s.expect_terminal_restored()
        expect_closed_then_quiet(s)
        sim.wait_line("close", start=mark)
        expect_commands(sim, ["close"])
        expect(s.stderr() == "", "standard error: %r" % s.stderr())


def test_refused_keys_files(ctx):
    good = KEYS.splitlines()
    cases = [
        ("readable by others", "\n".join(good) + "\n", 0o644, "group or others"),
        ("nine lines", "\n".join(good[:9]) + "\n", 0o600, "9 keys, want 10"),
        ("7-character key", "\n".join(good[:4] + ["KEY4444"] + good[5:]) + "\n", 0o600,
         "line 5: key 4 has 7 characters, want 8"),
        ("missing", None, 0o600, "missing"),
        ("a device", "/dev/null", None, "not a regular file"),
    ]
    if os.geteuid() == 0:
        # Mode 0600, but another user's: whoever owns it can change the keys.
        cases.append(("another user's", "\n".join(good) + "\n", 0o600, "owned by another user (uid 65534"))
    for n, (name, text, mode, fault) in enumerate(cases):
        path = ctx.tmp / ("keys%d" % n)
        if mode is None:
            path = pathlib.Path(text)
        elif text is not None:
            path.write_text(text)
            os.chmod(path, mode)
            if name == "another user's":
                os.chown(path, 65534, 65534)
        s = ctx.start("keydemo", env={"KEYDEMO_KEYS": str(path)}, com1=False)
        code = s.wait_exit()
        expect(code == 2, "%s: exit code %r, want 2" % (name, code))
        err = s.stderr()
        expect("transport keys file %s" % path in err and fault in err, "%s: message %r" % (name, err))
        expect(s.screen() is None, "%s: the screen was taken" % name)
        s.expect_terminal_restored()


if __name__ == "__main__":
    qlxe2e.main()
