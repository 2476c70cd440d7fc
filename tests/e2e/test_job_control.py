"""Job control: qlxtest and keydemo started from an interactive bash in
tmux, stopped with kill -TSTP (and with SIGTTIN, SIGTTOU, SIGSTOP) and
brought back with fg.  While stopped the shell has the terminal as it was
before the program (its stty -a, the normal screen with the shell's lines,
the cursor shown, mouse reporting and the keypad modes off); after fg the
pane shows the program's whole screen again and a key acts at once, with
no Enter.  Bytes that reach the port while the program is stopped show
after it.  Started in the background, a program waits stopped until fg,
also after bg.  A break while stopped, or just after fg, still ends it
with 128 + the signal's number and the terminal the shell's."""

import os
import pathlib
import shutil
import signal
import time

import qlxe2e
from qlxe2e import expect, E2EError
from test_keydemo import Sim, keys_file, wait_work, WELCOME, STATUS_ROW

PROMPT = "jobsh$ "
CYCLES = 5
AREA_ROW, AREA_COL = 3, 1      # qlxtest: the test area's first cell
TYPED, RECEIVED = 0x0A, 0x0E


def proc_state(pid):
    """The state letter of /proc/PID/stat ('T' stopped), or None once gone."""
    try:
        stat = pathlib.Path("/proc/%d/stat" % pid).read_text()
    except OSError:
        return None
    return stat.rsplit(")", 1)[-1].split()[0]


def pane_rows_of(scr):
    """The rows the pane shows for a screen dump: the PC's glyphs, trailing
    blanks cut (as tmux's capture-pane gives them)."""
    return [line.split("| ", 1)[1][:-1].rstrip() for line in scr.render().split("\n")[1:1 + qlxe2e.ROWS]]


class Job:
    """An interactive bash in a tmux pane, and one program run from it as a job."""

    def __init__(self, ctx, program, args=(), env=None, com1=True):
        bash = shutil.which("bash")
        if bash is None:
            raise E2EError("bash is not installed")
        environment = {"PS1": PROMPT, "HISTFILE": "/dev/null", "PROMPT_COMMAND": None, "ENV": None,
                       "BASH_ENV": None}
        environment.update(env or {})
        self.s = ctx.start(bash, args=["--norc", "--noprofile", "-i"], env=environment, com1=com1,
                           stderr_file=False)
        self.program = program
        self.exe = ctx.bin / program
        self.args = [str(a) for a in args]
        self.bash_pid = None
        self.pid = None
        self._files = 0
        self.stderr_path = self.s.cwd / "stderr.txt"   # the shell's working directory
        self.wait_pane(lambda lines: lines and lines[-1] == PROMPT.rstrip(), "the first prompt")
        self.bash_pid = self.s.program_pid()
        self.before = self.stty()

    # ---- the shell ----
    def pane_lines(self):
        lines = self.s.pane_text().rstrip("\n").split("\n")
        while lines and not lines[-1]:
            lines.pop()
        return lines

    def wait_pane(self, predicate, what, timeout=10.0):
        deadline = time.monotonic() + timeout
        while True:
            lines = self.pane_lines()
            if predicate(lines):
                return lines
            if time.monotonic() >= deadline:
                raise E2EError("%s: the pane never showed %s:\n%s" % (self.program, what, "\n".join(lines)))
            time.sleep(0.05)

    def line(self, text):
        """Type a command line into the shell."""
        self.s.type(text)
        self.s.keys("Enter")

    def shell_output(self, command, what):
        """Run `command` in the shell with its output to a file; its text."""
        self._files += 1
        path = self.s.tmp / ("out%d.txt" % self._files)
        self.line("%s > %s.tmp; mv %s.tmp %s" % (command, path, path, path))
        deadline = time.monotonic() + 10
        while not path.exists():
            if time.monotonic() >= deadline:
                raise E2EError("%s: the shell never ran %s:\n%s"
                               % (self.program, what, "\n".join(self.pane_lines())))
            time.sleep(0.05)
        return path.read_text()

    def stty(self):
        return self.shell_output("stty -a", "stty -a")

    # ---- the job ----
    def start(self, background=False):
        # Standard error to a file of its own: a sanitizer's report shows there.
        command = " ".join([str(self.exe)] + self.args + ["2>%s" % self.stderr_path.name])
        command += " &" if background else ""
        self.line(command)
        deadline = time.monotonic() + 10
        while self.pid is None:
            self.pid = self._child()
            if self.pid is None and time.monotonic() >= deadline:
                raise E2EError("%s: never started from the shell:\n%s" % (self.program, "\n".join(self.pane_lines())))
            time.sleep(0.02)

    def _child(self):
        try:
            children = pathlib.Path("/proc/%d/task/%d/children" % (self.bash_pid, self.bash_pid)).read_text().split()
        except OSError:
            return None
        for pid in children:
            try:
                if os.path.basename(os.readlink("/proc/%s/exe" % pid)) == self.program:
                    return int(pid)
            except OSError:
                continue
        return None

    def kill(self, signo):
        os.kill(self.pid, signo)

    def wait_state(self, want, what, timeout=10.0):
        deadline = time.monotonic() + timeout
        while True:
            state = proc_state(self.pid)
            if state == want:
                return
            if time.monotonic() >= deadline:
                raise E2EError("%s: %s: process state %r, want %r\n-- pane --\n%s"
                               % (self.program, what, state, want, "\n".join(self.pane_lines())))
            time.sleep(0.02)

    def wait_stopped(self, what):
        self.wait_state("T", what)

    def stop(self, what, signo=signal.SIGTSTP):
        """A stop signal from outside: the job stops, the terminal given back."""
        self.kill(signo)
        self.wait_stopped(what)
        self.expect_given_back(what, signo)

    def wait_continued(self, what, timeout=10.0):
        deadline = time.monotonic() + timeout
        while proc_state(self.pid) == "T":
            if time.monotonic() >= deadline:
                raise E2EError("%s: still stopped after %s" % (self.program, what))
            time.sleep(0.005)

    def wait_gone(self, what, timeout=10.0):
        deadline = time.monotonic() + timeout
        while proc_state(self.pid) not in (None, "Z"):
            if time.monotonic() >= deadline:
                raise E2EError("%s: still running after %s\n-- pane --\n%s"
                               % (self.program, what, "\n".join(self.pane_lines())))
            time.sleep(0.02)

    # ---- what the terminal shows ----
    def expect_given_back(self, what, stop_signal=signal.SIGTSTP):
        """Stopped: the shell's prompt after bash's report of the stop on the
        normal screen, below the lines before the program; modes and flags
        as before it started.  A job stopped in the foreground leaves 128 +
        the stop signal in $?: the program stopped with the signal it got."""
        lines = self.wait_pane(lambda lines: lines and lines[-1] == PROMPT.rstrip()
                               and any("Stopped" in l for l in lines[-6:]),
                               "the shell's prompt after its report of the stop (%s)" % what)
        if stop_signal is not None:
            rc = self.exit_status()
            expect(rc == 128 + stop_signal, "%s: $? %d after the stop, want 128 + %s"
                   % (what, rc, signal.Signals(stop_signal).name))
        expect(any(l.startswith(PROMPT + "stty -a") for l in lines),
               "%s: the shell's lines before the program are not on the screen:\n%s" % (what, "\n".join(lines)))
        flags = self.s.pane_flags()
        problems = [f for f in ("alternate_on", "mouse_any_flag", "mouse_button_flag", "mouse_all_flag",
                                "mouse_standard_flag", "mouse_sgr_flag", "keypad_cursor_flag", "keypad_flag")
                    if flags.get(f)]
        if not flags.get("cursor_flag"):
            problems.append("cursor hidden")
        expect(not problems, "%s: terminal not given back: %s (flags %s)" % (what, problems, flags))
        modes = self.stty()
        expect(modes == self.before, "%s: stty -a differs from before the program:\n%s\n-- before --\n%s"
               % (what, modes, self.before))

    def expect_redrawn(self, what, predicate=lambda scr: True):
        """In the foreground again: once the dump shows what `predicate` wants,
        the pane shows all 25 rows of it (the alternate screen was cleared
        on the way in, so only a whole redraw brings them back) with the
        program's modes on (alternate screen, SGR mouse reports)."""
        scr = self.s.wait_for(predicate, what=what)
        want = pane_rows_of(scr)
        flags = {}

        def redrawn(lines):
            flags.update(self.s.pane_flags())
            return (lines[:qlxe2e.ROWS] + [""] * (qlxe2e.ROWS - len(lines)) == want
                    and flags.get("alternate_on") and flags.get("mouse_sgr_flag"))
        try:
            self.wait_pane(redrawn, "the whole screen of the dump with the program's modes (%s):\n%s"
                           % (what, "\n".join(want)))
        except E2EError as e:
            raise E2EError("%s\n-- flags --\n%s" % (e, flags))
        return scr

    def expect_quiet_stderr(self):
        err = self.stderr_path.read_text(errors="replace") if self.stderr_path.exists() else ""
        expect(err == "", "%s: standard error: %r" % (self.program, err))

    def exit_status(self):
        """The status of the job that just ended, as the shell's $? gives it."""
        return int(self.shell_output('echo "$?"', "echo $?").strip())


# ---- qlxtest -----------------------------------------------------------------

def cell_text(scr, index):
    """The lower line of a cell (the character) and its attribute."""
    pair, i = divmod(index, 26)
    row, col = AREA_ROW + 2 * pair, AREA_COL + 3 * i
    return scr.text(row + 1, col, 3), scr.attr(row + 1, col)


def on_test_screen(scr):
    return scr.char(2, 0) == 0xC9 and scr.text(24).startswith("(ALT-C) Clear (ALT-M) Menu")


def start_qlxtest(ctx, background=False, **kw):
    job = Job(ctx, "qlxtest", **kw)
    job.start(background)
    return job


def open_test_screen(job):
    job.s.wait_for(lambda scr: scr.attr(0, 0) == 0x3E and scr.attr(1, 0) == 0xF1, what="the menu bar")
    job.s.keys("Enter")
    job.s.wait_for(on_test_screen, what="the test screen")


def qlxtest_quit(job):
    job.s.keys("M-x")
    job.s.wait_text("Sure Exit (Y/N) ?")
    job.s.type("y")
    job.wait_gone("Alt-X, y")
    job.wait_pane(lambda lines: lines and lines[-1] == PROMPT.rstrip(), "the prompt after the program")
    expect(job.exit_status() == 0, "qlxtest: exit status after Alt-X")
    expect(job.stty() == job.before, "qlxtest: stty -a after the program differs from before it")
    job.expect_quiet_stderr()


def test_qlxtest_stopped_and_continued_five_times(ctx):
    job = start_qlxtest(ctx)
    open_test_screen(job)
    cells = 0
    for cycle in range(1, CYCLES + 1):
        what = "cycle %d" % cycle
        job.stop(what)
        # Bytes for the port meanwhile wait in the wire and show after fg.
        received = b"r%d" % cycle
        job.s.com1.write(received)
        job.line("fg")
        want_cells = cells + len(received)
        job.expect_redrawn(what + ": the bytes received while stopped",
                           lambda scr: on_test_screen(scr) and
                           [cell_text(scr, cells + i) for i in range(len(received))]
                           == [(" %c " % b, RECEIVED) for b in received])
        # A key acts at once: sent to the port and shown, no Enter needed.
        key = "abcde"[cycle - 1]
        job.s.type(key)
        got = job.s.com1.read_until(key.encode(), timeout=10)
        expect(got == key.encode(), "%s: sent %r, want only %r" % (what, got, key))
        cells = want_cells + 1
        job.expect_redrawn(what + ": the typed key", lambda scr: cell_text(scr, cells - 1) == (" %s " % key, TYPED))
    qlxtest_quit(job)


def test_bytes_received_while_stopped_all_show_in_order_after_fg(ctx):
    # The wire stops with the program; what the device sends meanwhile waits
    # in the line (a pseudo-terminal's buffer here) and is received after,
    # at the line's pace, in order, none lost and none twice.
    job = start_qlxtest(ctx)
    open_test_screen(job)
    job.stop("SIGTSTP")
    sent = bytes(0x41 + i % 26 for i in range(200))
    job.s.com1.write(sent)
    job.line("fg")
    job.expect_redrawn("200 bytes received while stopped",
                       lambda scr: all(cell_text(scr, i) == (" %c " % b, RECEIVED) for i, b in enumerate(sent))
                       and cell_text(scr, len(sent))[0] == "   ")
    qlxtest_quit(job)


def test_sigttin_and_sigttou_stop_it_like_sigtstp(ctx):
    job = start_qlxtest(ctx)
    open_test_screen(job)
    for n, signo in enumerate((signal.SIGTTIN, signal.SIGTTOU)):
        what = signal.Signals(signo).name
        job.stop(what, signo)
        job.line("fg")
        job.expect_redrawn(what, on_test_screen)
        key = "xy"[n]
        job.s.type(key)
        expect(job.s.com1.read_until(key.encode(), timeout=10) == key.encode(), "%s: %r not sent" % (what, key))
        job.s.wait_for(lambda scr: cell_text(scr, n) == (" %s " % key, TYPED), what="%s: %r shown" % (what, key))
    qlxtest_quit(job)


def test_sigstop_from_outside_and_fg_take_the_terminal_again(ctx):
    # SIGSTOP cannot be seen coming: the terminal stays as the program had
    # it while stopped, and the shell has had it since; the SIGCONT of fg
    # sets the program's modes again and redraws.
    job = start_qlxtest(ctx)
    open_test_screen(job)
    job.kill(signal.SIGSTOP)
    job.wait_stopped("SIGSTOP")
    job.wait_pane(lambda lines: any("Stopped" in l for l in lines), "bash's report of the stop")
    expect(job.exit_status() == 128 + signal.SIGSTOP, "$? after SIGSTOP")
    job.line("fg")
    job.expect_redrawn("fg after SIGSTOP", on_test_screen)
    job.s.type("z")
    expect(job.s.com1.read_until(b"z", timeout=10) == b"z", "z not sent after SIGSTOP and fg")
    job.s.wait_for(lambda scr: cell_text(scr, 0) == (" z ", TYPED), what="z shown")
    qlxtest_quit(job)


def test_started_in_the_background_waits_stopped_until_fg(ctx):
    job = start_qlxtest(ctx, background=True)
    job.wait_stopped("started with &")
    job.line("")   # bash reports the stopped job before its next prompt
    job.expect_given_back("started with &", stop_signal=None)
    expect(job.s.screen() is None, "a screen was drawn before the program had the terminal", job.s.screen())
    # bg continues it in the background: it stops again, it does not run.
    job.line("bg")
    job.wait_pane(lambda lines: any(l.startswith("[1]+ ") and l.endswith("&") for l in lines), "bash's bg report")
    job.wait_stopped("after bg")
    job.line("fg")
    job.expect_redrawn("fg", lambda scr: scr.attr(0, 0) == 0x3E and scr.attr(1, 0) == 0xF1)
    job.s.keys("Enter")
    job.s.wait_for(on_test_screen, what="the test screen after fg")
    job.s.type("q")
    expect(job.s.com1.read_until(b"q", timeout=10) == b"q", "q not sent")
    qlxtest_quit(job)


def test_a_break_while_stopped_ends_it_with_the_terminal_the_shells(ctx):
    # As bash's kill does for a stopped job: SIGTERM, then SIGCONT.
    job = start_qlxtest(ctx)
    open_test_screen(job)
    job.stop("SIGTSTP")
    job.kill(signal.SIGTERM)
    job.kill(signal.SIGCONT)
    job.wait_gone("SIGTERM and SIGCONT while stopped")
    job.line("")
    job.wait_pane(lambda lines: any("Exit 143" in l for l in lines), "bash's report: Exit 143")
    flags = job.s.pane_flags()
    expect(not flags.get("alternate_on") and flags.get("cursor_flag") and not flags.get("mouse_sgr_flag"),
           "the terminal taken again by a program on its way out: %s" % flags)
    expect(job.stty() == job.before, "stty -a after the break differs from before the program")
    job.expect_quiet_stderr()


def test_a_break_just_after_fg_ends_it_with_128_plus_n(ctx):
    for signo in (signal.SIGINT, signal.SIGTERM):
        job = start_qlxtest(ctx)
        open_test_screen(job)
        job.stop("SIGTSTP")
        job.line("fg")
        job.wait_continued("fg")
        job.kill(signo)
        job.wait_gone(signal.Signals(signo).name + " after fg")
        job.wait_pane(lambda lines: lines and lines[-1] == PROMPT.rstrip(), "the prompt after the break")
        rc = job.exit_status()
        expect(rc == 128 + signo, "%s after fg: exit %d, want %d" % (signal.Signals(signo).name, rc, 128 + signo))
        flags = job.s.pane_flags()
        expect(not flags.get("alternate_on") and flags.get("cursor_flag") and not flags.get("mouse_sgr_flag"),
               "%s after fg: terminal not given back: %s" % (signal.Signals(signo).name, flags))
        expect(job.stty() == job.before, "stty -a after the break differs from before the program")
        job.expect_quiet_stderr()


# ---- keydemo ------------------------------------------------------------------

def test_keydemo_stopped_and_continued_five_times(ctx):
    keys = keys_file(ctx)
    passwords = ["pin%d" % n for n in range(1, CYCLES + 1)]
    with Sim(ctx, keys, "--password", ",".join(passwords)) as sim:
        job = Job(ctx, "keydemo", env={"KEYDEMO_KEYS": str(keys)}, com1=sim.path)
        job.start()
        job.s.wait_text(WELCOME, row=STATUS_ROW)
        read = []
        for cycle in range(1, CYCLES + 1):
            what = "cycle %d" % cycle
            job.stop(what)
            job.line("fg")
            job.expect_redrawn(what, lambda scr: scr.text(STATUS_ROW).startswith(WELCOME))
            # F1 acts at once (on a cooked terminal it would be echoed as
            # ^[OP and wait for Enter): the keypad's password is read.
            job.s.keys("F1")
            read.append("Enter password(1): " + passwords[cycle - 1])
            wait_work(job.s, read)
            sim.wait_line("close", start=sim.mark() - 1)
        job.s.keys("F10")
        job.wait_gone("F10")
        job.wait_pane(lambda lines: lines and lines[-1] == PROMPT.rstrip(), "the prompt after keydemo")
        expect(job.exit_status() == 0, "keydemo: exit status after F10")
        expect(job.stty() == job.before, "keydemo: stty -a after the program differs from before it")
        job.expect_quiet_stderr()


if __name__ == "__main__":
    qlxe2e.main()
