"""The programs' command lines: qlxtest's wire arguments (COM1's wire as an
argument, --com2 WIRE, both before QLX_COM1 / QLX_COM2), --version, an
unknown option refused with the usage, --help of every program and tool,
and a start with nothing to draw on refused instead of running unseen."""

import os
import subprocess

import qlxe2e
from qlxe2e import expect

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
    for program in ("qlxtest", "qlxtest-cn"):
        for args, fault in ((["--bogus"], "'--bogus'"), (["-x", "/dev/null"], "'-x'"),
                            (["--com2"], "--com2"), (["loop://", "none"], "'none'")):
            code, out, err = run(ctx, program, args)
            lines = err.splitlines()
            expect(code == 2 and out == "" and len(lines) >= 2 and fault in lines[0]
                   and lines[1].startswith("Usage: %s " % program),
                   "%s %s: exit %d, out %r, err %r" % (program, args, code, out, err))
        expect(not (ctx.tmp / "work" / "QLXTest.ini").exists(), "a refused command line must not start it")


def test_help_of_every_program_and_tool_prints_usage_and_exits_0(ctx):
    programs = ["qlxtest", "qlxtest-cn", "keydemo", "keypad-sim", "pcdemo", "kitdemo"]
    if (ctx.bin / "bench_serial").exists():
        programs.append("bench_serial")  # used to run its 33-second benchmark instead
    for program in programs:
        code, out, err = run(ctx, program, ["--help"], timeout=5)
        expect(code == 0 and out.lower().startswith("usage: %s" % program) and "\x1b" not in out,
               "%s --help: exit %d, out %r, err %r" % (program, code, out, err))


def test_keydemo_keeps_its_first_argument(ctx):
    # Anything but --help / --version is keydemo's own: "2" puts it on COM2.
    keys = ctx.tmp / "keys"
    keys.write_text("".join("KEY%05d\n" % i for i in range(10)))
    keys.chmod(0o600)
    s = ctx.start("keydemo", args=["2", "--anything"], env={"KEYDEMO_KEYS": str(keys)})
    s.wait_for(lambda scr: scr.text(3, 75, 4) == "COM2", what="the COM2 label")
    s.keys("F10")
    expect(s.wait_exit() == 0, "keydemo 2 --anything: exit code")


def test_without_a_terminal_or_dump_a_program_says_so_and_exits_2(ctx):
    # setsid and /dev/null: no controlling terminal; no QLX_VIDEO either.
    for program in ("qlxtest", "qlxtest-cn", "keydemo"):
        code, out, err = run(ctx, program, [], new_session=True)
        expect((code, err) == (2, "%s: no terminal to draw on\n" % program),
               "%s without a terminal: exit %d, err %r" % (program, code, err))
    expect(not (ctx.tmp / "work" / "QLXTest.ini").exists(), "qlxtest must not have started")


if __name__ == "__main__":
    qlxe2e.main()
