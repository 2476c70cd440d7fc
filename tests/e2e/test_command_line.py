"""The programs' command lines: qlxtest's wire arguments (COM1's wire as an
argument, --com2 WIRE, both before QLX_COM1 / QLX_COM2), keydemo's
[1|2] [WIRE], --version, an unknown option refused with the usage before
the screen is taken, -h and --help of every program and tool within 80
columns, and a start with nothing to draw on refused instead of running
unseen."""

import os
import subprocess
import unicodedata

import qlxe2e
from qlxe2e import expect
from test_keydemo import Sim, keys_file, WELCOME, STATUS_ROW
from test_wire_notice import wait_pane, line_is, short_dir

VERSIONS = {"qlxtest": "1.20", "qlxtest-cn": "1.10", "keydemo": "1.0"}


def run(ctx, program, args, env_extra=None, new_session=False, timeout=10):
    """`program` outside tmux, standard input from /dev/null; (exit, out, err)."""
    env = dict(os.environ, QLX_COM1="none", QLX_COM2="none", LANG="C.UTF-8")
    env.pop("QLX_VIDEO", None)
    env.update(env_extra or {})
    work = ctx.tmp / "work"
    work.mkdir(exist_ok=True)
    proc = subprocess.run([str(ctx.bin / program)] + list(args), env=env, cwd=str(work),
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          start_new_session=new_session, timeout=timeout)
    return proc.returncode, proc.stdout.decode("utf-8", "replace"), proc.stderr.decode("utf-8", "replace")


def on_test_screen(scr):
    return scr.char(2, 0) == 0xC9 and scr.text(24, 0, 13) == "(ALT-C) Clear"


def test_the_wire_arguments_name_the_wire_each_port_uses(ctx):
    # (arguments, port chosen in QLXTest.ini, QLX_COM1 set, the pty that must
    # get the typed byte)
    cases = [
        (lambda spare: [spare.path], 0, False, "spare"),              # not /dev/ttyS0
        (lambda spare: [spare.path], 0, True, "spare"),               # before QLX_COM1
        (lambda spare: ["--com2", spare.path], 1, True, "spare"),     # before QLX_COM2
        (lambda spare: ["--com2=" + spare.path], 1, True, "spare"),
        (lambda spare: ["--com2", spare.path], 0, True, "com1"),      # COM1 stays the environment's
    ]
    for make_args, port, com1_set, receiver in cases:
        spare = ctx.pty()
        args = make_args(spare)
        work = ctx.tmp / ("work-%d" % len(ctx._ptys))
        work.mkdir()
        (work / "QLXTest.ini").write_bytes(b"[ComSets]\r\nComPort=%d\r\n" % port)
        s = ctx.start("qlxtest", args=args, cwd=work, com1=True, com2=True,
                      env=None if com1_set else {"QLX_COM1": None})
        s.wait_for(lambda scr: scr.attr(1, 0) == 0xF1, what="the menu bar")
        s.keys("Enter")
        s.wait_for(on_test_screen, what="the test screen")
        s.type("Z")
        wanted = spare if receiver == "spare" else s.com1
        got = wanted.read_until(b"Z", timeout=5)
        expect(got.endswith(b"Z"), "%s, COM%d: %r" % (args, port + 1, got))
        others = [spare, s.com2] + ([s.com1] if com1_set else [])
        for other in (p for p in others if p is not wanted):
            stray = other.read(timeout=0.3)
            expect(b"Z" not in stray, "%s, COM%d: %s also got %r" % (args, port + 1, other.path, stray))
        s.keys("M-x")
        s.wait_for(lambda scr: scr.contains("Sure Exit"), what="the exit box")
        s.keys("y")
        expect(s.wait_exit() == 0, "%s: exit code" % args)
        expect("/dev/ttyS" not in s.stderr(), "%s: a default wire was tried: %r" % (args, s.stderr()))


def test_version_prints_name_and_version(ctx):
    for program, version in VERSIONS.items():
        code, out, err = run(ctx, program, ["--version"])
        expect((code, out, err) == (0, "%s %s\n" % (program, version), ""),
               "%s --version: exit %d, out %r, err %r" % (program, code, out, err))


def test_an_unknown_option_is_refused_with_the_usage_and_exit_2(ctx):
    # With a screen dump named and keys that keydemo takes: whatever runs
    # past the refusal would draw, so a missing dump shows that none did.
    keys = keys_file(ctx)
    dump = ctx.tmp / "screen.bin"
    cases = {
        "qlxtest": [(["--bogus"], "'--bogus'"), (["-x", "/dev/null"], "'-x'"), (["--com2"], "--com2"),
                    (["loop://", "none"], "'none'"), (["-help"], "'-help'")],
        "keydemo": [(["--bogus"], "'--bogus'"), (["2", "--anything"], "'--anything'"), (["-x", "2"], "'-x'"),
                    (["--com2", "loop://"], "'--com2'"), (["2", "loop://", "none"], "'none'"),
                    (["/dev/ttyUSB0", "2"], "'2'")],
    }
    cases["qlxtest-cn"] = cases["qlxtest"]
    for program, lines_of in cases.items():
        for args, fault in lines_of:
            code, out, err = run(ctx, program, args, {"QLX_VIDEO": str(dump), "KEYDEMO_KEYS": str(keys)})
            lines = err.splitlines()
            expect(code == 2 and out == "" and len(lines) == 3 and lines[0].startswith(program + ": ")
                   and fault in lines[0] and lines[1].startswith("Usage: %s " % program)
                   and lines[2] == "Try '%s --help' for more." % program,
                   "%s %s: exit %d, out %r, err %r" % (program, args, code, out, err))
            expect(not dump.exists(), "%s %s: the screen was taken" % (program, args))
        expect(not (ctx.tmp / "work" / "QLXTest.ini").exists(), "a refused command line must not start it")


def columns(line):
    """The terminal columns a line of text takes (East Asian wide: 2)."""
    return sum(2 if unicodedata.east_asian_width(ch) in "WF" else 1 for ch in line)


def test_help_of_every_program_and_tool_prints_usage_and_exits_0(ctx):
    programs = ["qlxtest", "qlxtest-cn", "keydemo", "keypad-sim", "pcdemo", "kitdemo", "qlxrun"]
    if (ctx.bin / "bench_serial").exists():
        programs.append("bench_serial")  # used to run its 33-second benchmark instead
    for program in programs:
        code, out, err = run(ctx, program, ["--help"], timeout=5)
        expect(code == 0 and out.lower().startswith("usage: %s" % program) and "\x1b" not in out,
               "%s --help: exit %d, out %r, err %r" % (program, code, out, err))


def test_h_is_help_and_every_help_and_usage_line_fits_80_columns(ctx):
    for program in ("qlxtest", "qlxtest-cn", "keydemo", "keypad-sim", "pcdemo", "kitdemo", "qlxrun"):
        code, out, err = run(ctx, program, ["--help"], timeout=5)
        short = run(ctx, program, ["-h"], timeout=5)
        expect(short == (code, out, err), "%s: -h gives %r, --help %r" % (program, short, (code, out, err)))
        wide = [line for line in out.splitlines() if columns(line) > 80]
        expect(not wide, "%s --help: lines wider than 80 columns: %r" % (program, wide))
    # The usage a refusal shows (the first line names what was refused).
    for program in ("qlxtest", "qlxtest-cn", "keydemo", "keypad-sim", "qlxrun"):
        code, out, err = run(ctx, program, ["--bogus"], timeout=5)
        expect(code == 2 and err, "%s --bogus: exit %d, err %r" % (program, code, err))
        wide = [line for line in err.splitlines()[1:] if columns(line) > 80]
        expect(not wide, "%s --bogus: usage lines wider than 80 columns: %r" % (program, wide))


def wait_password(s, text, what):
    s.wait_for(lambda scr: scr.text(4).rstrip() == "Enter password(1): " + text, what=what)


def test_keydemo_2_drives_com2_and_a_wire_argument_is_the_wire_of_its_port(ctx):
    keys = keys_file(ctx)
    # (arguments, what QLX_COM2 names, the port used): the keypad answers
    # there; the other port's pty (and QLX_COM2's, where the command line
    # names COM2's wire) hears nothing.
    com2_wires = {"keypad": lambda sim: sim.path, "pty": lambda sim: True, "none": lambda sim: False}
    cases = [
        (lambda sim: ["2"], "keypad", 2),
        (lambda sim: ["2", sim.path], "none", 2),        # COM2's wire from the command line
        (lambda sim: ["22", sim.path], "pty", 2),        # before QLX_COM2
        (lambda sim: [sim.path], "pty", 1),              # a first word naming a wire: COM1's
        (lambda sim: ["COM2", sim.path], "pty", 1),      # any other first word: COM1
    ]
    for make_args, com2, port in cases:
        with Sim(ctx, keys, "--password", "abcd") as sim:
            args = make_args(sim)
            com1 = True if port == 2 else False
            s = ctx.start("keydemo", args=args, env={"KEYDEMO_KEYS": str(keys)},
                          com1=com1, com2=com2_wires[com2](sim))
            s.wait_text(WELCOME, row=STATUS_ROW)
            label = "COM%d" % port
            s.wait_for(lambda scr: scr.text(3, 75, 4) == label, what="%s: the %s label" % (args, label))
            s.keys("F1")
            wait_password(s, "abcd", "%s: the password read on %s" % (args, label))
            for quiet in (s.com1, s.com2):
                if quiet is not None:
                    got = quiet.read(timeout=0.3)
                    expect(got == b"", "%s: %s got %r" % (args, quiet.path, got))
            s.keys("F10")
            expect(s.wait_exit() == 0, "%s: exit code" % args)
            expect("/dev/ttyS" not in s.stderr(), "%s: a default wire was tried: %r" % (args, s.stderr()))


def test_keydemo_names_the_device_of_its_command_line_on_the_notice_line(ctx):
    keys = keys_file(ctx)
    for args, notice in ((["/dev/nonexistent"], "COM1 /dev/nonexistent"),
                         (["2", "/dev/nonexistent"], "COM2 /dev/nonexistent")):
        s = ctx.start("keydemo", args=args, env={"KEYDEMO_KEYS": str(keys), "QLX_COM1": None, "QLX_COM2": None})
        s.wait_text(WELCOME, row=STATUS_ROW)
        wait_pane(s, line_is(24, notice + ": cannot open: No such file or directory; retrying"),
                  "%s: the notice for the device named" % args)
        s.keys("F10")
        expect(s.wait_exit() == 0, "%s: exit code" % args)
        expect("/dev/ttyS" not in s.stderr(), "%s: a default wire was tried: %r" % (args, s.stderr()))
        expect(notice.replace(" ", ": wire ", 1) + " could not be opened" in s.stderr(),
               "%s: the warning after exit: %r" % (args, s.stderr()))


def test_without_a_terminal_or_dump_a_program_says_so_and_exits_2(ctx):
    # setsid and /dev/null: no controlling terminal; no QLX_VIDEO either.
    for program in ("qlxtest", "qlxtest-cn", "keydemo"):
        code, out, err = run(ctx, program, [], new_session=True)
        expect((code, err) == (2, "%s: no terminal to draw on\n" % program),
               "%s without a terminal: exit %d, err %r" % (program, code, err))
    expect(not (ctx.tmp / "work" / "QLXTest.ini").exists(), "qlxtest must not have started")


if __name__ == "__main__":
    qlxe2e.main()
