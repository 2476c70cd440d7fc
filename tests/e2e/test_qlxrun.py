"""qlxrun against real peers: a hot key from a .KEY file that qlxtest made
(in tmux, through its hot key editor) sent over loop:// and expected back;
a pseudo-terminal peer answering "OK" to "AT" (pass) and one answering
"ERROR" (exit 1, the failure line, a valid JUnit report naming the case);
keypad-sim taking the open command, a key download answered by its reply
frame, and the close command; SIGTERM in a long expect (143, the report
written); script, usage and wire errors (2, nothing sent).  The RFC 2217
steps through a real ser2net are in test_qlxrun_rfc2217.py."""

import os
import pathlib
import signal
import subprocess
import threading
import time
import xml.etree.ElementTree as ET

import qlxe2e
from qlxe2e import expect, E2EError
from test_keydemo import Sim, keys_file
from test_qlxtest_editor import start, open_editor, define_f5, on_menu


def qlxrun(ctx, args, cwd=None, timeout=30, env=None):
    """qlxrun to its end: (exit code, standard output, standard error)."""
    run_env = dict(os.environ)
    run_env.pop("QLX_WIRELOG", None)
    run_env.update(env or {})
    p = subprocess.run([str(ctx.bin / "qlxrun")] + list(args), cwd=str(cwd or ctx.tmp), capture_output=True,
                       timeout=timeout, env=run_env)
    return p.returncode, p.stdout.decode("latin-1"), p.stderr.decode("latin-1")


def script(ctx, text, name="test.qlx"):
    path = ctx.tmp / name
    path.write_text(text)
    return path


def junit(path):
    """The report, parsed: {case name: testcase element}."""
    root = ET.parse(str(path)).getroot()
    expect(root.tag == "testsuites", "JUnit root %s" % root.tag)
    return {tc.get("name"): tc for tc in root.iter("testcase")}


class Answerer:
    """A device on a pseudo-terminal: answers each line it reads (up to CR)
    with `answers[line]`."""

    def __init__(self, pty, answers):
        self.pty = pty
        self.answers = answers
        self.heard = []
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        buf = b""
        while not self._stop.is_set():
            buf += self.pty.read(timeout=0.05)
            while b"\r" in buf:
                line, buf = buf.split(b"\r", 1)
                self.heard.append(line)
                if line in self.answers:
                    self.pty.write(self.answers[line])

    def stop(self):
        self._stop.set()
        self._thread.join(5)


AT_SCRIPT = """# a modem's console
case AT answers OK
line 9600 8N1
send "AT\\r"
expect "OK\\r\\n" 500ms
"""


def test_a_hot_key_qlxtest_saved_goes_round_loop(ctx):
    # qlxtest's own hot key editor binds F5 to "HI" CR and saves QLXTEST.KEY.
    s = start(ctx)
    open_editor(s, 4)
    define_f5(s, "HI")
    s.keys("Enter")
    s.wait_for(lambda scr: "Data:[3   Chars] 3" in scr.text(3, 11, 41), what="three bytes")
    s.keys("C-End", "Tab", "Enter")
    s.wait_for(on_menu, what="the dialog closed by Save")
    s.keys("M-x")
    s.wait_text("Sure Exit")
    s.type("y")
    expect(s.wait_exit() == 0, "qlxtest ended")
    key_file = s.cwd / "QLXTEST.KEY"
    expect(key_file.stat().st_size == 10280, "QLXTEST.KEY of %d bytes" % key_file.stat().st_size)
    script(ctx, "case F5 comes back\nsend F5\nexpect \"HI\\r\" 1s\ncase no hot key\nsend F6\n", "keys.qlx")
    code, out, err = qlxrun(ctx, ["--wire", "loop://", "--keys", str(key_file), str(ctx.tmp / "keys.qlx")])
    expect(code == 2 and err.strip().endswith("keys.qlx:5: no hot key of %s is bound to F6" % key_file),
           "an unbound key is a script error: %d %r" % (code, err))
    expect(out == "", "nothing ran: %r" % out)
    script(ctx, "case F5 comes back\nsend F5\nexpect \"HI\\r\" 1s\n", "keys.qlx")
    # From the working directory, the default key file.
    code, out, err = qlxrun(ctx, ["--wire", "loop://", str(ctx.tmp / "keys.qlx")], cwd=s.cwd)
    expect(code == 0, "exit %d: %s %s" % (code, out, err))
    expect(" COM1 tx 48 49 0D  HI.\n" in out and " COM1 rx 48 49 0D  HI.\n" in out, "the bytes both ways:\n" + out)
    expect(" case F5 comes back passed\n" in out, "the verdict:\n" + out)


def test_a_peer_answering_ok_passes(ctx):
    pty = ctx.pty()
    dev = Answerer(pty, {b"AT": b"OK\r\n"})
    script(ctx, AT_SCRIPT)
    report = ctx.tmp / "report.xml"
    log = ctx.tmp / "wire.log"
    code, out, err = qlxrun(ctx, ["--wire", pty.path, "--junit", str(report), "--log", str(log), "test.qlx"])
    dev.stop()
    expect(code == 0, "exit %d: %s %s" % (code, out, err))
    expect(dev.heard == [b"AT"], "the peer heard %r" % dev.heard)
    lines = out.splitlines()
    words = [l.split(" ", 2)[2] for l in lines]
    expect(words[0] == "COM1 open " + pty.path, "first line %r" % lines[0])
    expect("COM1 line 9600 8N1" in words and "COM1 modem DTR=1 RTS=1" in words, "the settings: %r" % words)
    i = words.index("step test.qlx:4 send \"AT\\r\"")
    expect(words[i + 1] == "COM1 tx 41 54 0D  AT.", "tx after the step: %r" % words[i:])
    expect(words[i + 2] == "step test.qlx:5 expect \"OK\\r\\n\" 500ms", "then the expect: %r" % words[i:])
    expect(words[i + 3] == "COM1 rx 4F 4B 0D 0A  OK..", "rx: %r" % words[i:])
    expect(words[i + 4] == "case AT answers OK passed", "verdict: %r" % words[i:])
    expect(words[-1] == "done 1 cases: 1 passed, 0 failed", "summary %r" % words[-1])
    cases = junit(report)
    expect(list(cases) == ["AT answers OK"], "cases %r" % list(cases))
    tc = cases["AT answers OK"]
    expect(tc.find("failure") is None and "COM1 rx 4F 4B 0D 0A" in tc.find("system-out").text, "passed case")
    logged = log.read_text()
    expect(" COM1 tx 41 54 0D  AT.\n" in logged and " COM1 rx 4F 4B 0D 0A  OK..\n" in logged
           and "step" not in logged, "the wire log holds the wire only:\n" + logged)


def test_a_peer_answering_error_fails_with_the_line_and_a_report(ctx):
    pty = ctx.pty()
    dev = Answerer(pty, {b"AT": b"ERROR\r\n"})
    script(ctx, AT_SCRIPT + "case after\nsend \"AT\\r\"\nexpect \"ERROR\" 1s\n")
    report = ctx.tmp / "report.xml"
    t0 = time.monotonic()
    code, out, err = qlxrun(ctx, ["--wire", pty.path, "--junit", str(report), "test.qlx"])
    dev.stop()
    line = 'test.qlx:5: expect "OK\\r\\n" within 500 ms: got 7 bytes 45 52 52 4F 52 0D 0A "ERROR\\r\\n"'
    expect(code == 1, "exit %d: %s %s" % (code, out, err))
    expect(err.splitlines() == [line], "standard error %r" % err)
    expect(" fail " + line + "\n" in out, "the failure in the transcript:\n" + out)
    expect(time.monotonic() - t0 >= 0.5, "the failed expect took its 500 ms")
    cases = junit(report)
    expect(list(cases) == ["AT answers OK", "after"], "cases %r" % list(cases))
    failure = cases["AT answers OK"].find("failure")
    expect(failure is not None and failure.get("message") == line and failure.text == line,
           "the failure in the report: %r" % (failure.attrib if failure is not None else None))
    expect(cases["after"].find("failure") is None, "the next case ran and passed")
    suite = ET.parse(str(report)).getroot().find("testsuite")
    expect(suite.get("name") == "test" and suite.get("tests") == "2" and suite.get("failures") == "1",
           "suite %r" % suite.attrib)


def test_keypad_sim_open_read_close(ctx):
    sim = Sim(ctx, keys_file(ctx), "--password", "1234")
    try:
        mark = sim.mark()
        script(ctx, """line 9600 8N1
case open
send 1B 5B 2F 31          # ESC [ / 1: password entry
quiet 200ms               # the keypad says nothing to it
case read
send "\\e[/4" "0123456789ABCDEF" "03"     # a work key under transport key 3
expect 02 10 ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? 3s
case close
send 1B 5B 2F 33          # ESC [ / 3
quiet 200ms
""", "keypad.qlx")
        code, out, err = qlxrun(ctx, ["--wire", sim.path, "keypad.qlx"])
        expect(code == 0, "exit %d: %s %s" % (code, out, err))
        sim.wait_commands(["open 1", "download", "close"], mark)
        expect(sim.commands(mark) == ["open 1", "download", "close"], "keypad heard %r" % sim.commands(mark))
        rx = [l for l in out.splitlines() if " COM1 rx " in l]
        frame = bytes.fromhex(" ".join(l.split(" COM1 rx ", 1)[1].split("  ", 1)[0] for l in rx))
        expect(len(frame) == 18 and frame[:2] == b"\x02\x10" and all(c in b"0123456789ABCDEF" for c in frame[2:]),
               "the reply frame %s" % frame.hex(" "))
        for name in ("open", "read", "close"):
            expect(" case %s passed\n" % name in out, "case %s:\n%s" % (name, out))
    finally:
        sim.proc.terminate()
        sim.proc.wait(5)


def interrupt_a_long_expect(ctx, signo, name, code_wanted):
    pty = ctx.pty()
    script(ctx, "case waits\nexpect \"never\" 60s\ncase later\nsend 41\n", "long.qlx")
    report = ctx.tmp / "long.xml"
    p = subprocess.Popen([str(ctx.bin / "qlxrun"), "--wire", pty.path, "--junit", str(report), "long.qlx"],
                         cwd=str(ctx.tmp), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    seen = b""
    deadline = time.monotonic() + 10
    os.set_blocking(p.stdout.fileno(), False)
    while b"step long.qlx:2 expect" not in seen:
        if time.monotonic() > deadline:
            p.kill()
            raise E2EError("the expect step never began: %r" % seen)
        time.sleep(0.02)
        seen += p.stdout.read() or b""
    p.send_signal(signo)
    try:
        code = p.wait(10)
    except subprocess.TimeoutExpired:
        p.kill()
        raise E2EError("qlxrun did not end on %s" % name)
    os.set_blocking(p.stdout.fileno(), True)
    out = (seen + p.stdout.read()).decode()
    err = p.stderr.read().decode()
    expect(code == code_wanted, "%s: exit %d" % (name, code))
    expect("long.qlx:2: interrupted by %s" % name in err.splitlines(), "stderr %r" % err)
    expect("done 2 cases: 0 passed, 1 failed, interrupted by %s" % name in out, out)
    cases = junit(report)
    expect(cases["waits"].find("failure").get("message") == "long.qlx:2: interrupted by %s" % name,
           "report: failed")
    expect(cases["later"].find("skipped") is not None, "report: the later case skipped")
    expect(pty.read(timeout=0.3) == b"", "nothing was sent after the signal")


def test_sigterm_in_a_long_expect_ends_with_143_and_the_report(ctx):
    interrupt_a_long_expect(ctx, signal.SIGTERM, "SIGTERM", 143)


def test_sigint_in_a_long_expect_ends_with_130_and_the_report(ctx):
    interrupt_a_long_expect(ctx, signal.SIGINT, "SIGINT", 130)


def test_script_usage_and_wire_errors_exit_2_before_sending(ctx):
    pty = ctx.pty()
    cases = [
        ("send \"AT\\r\"\nexpect \"OK\" 500\n", [], "test.qlx:2: the time '500' needs its unit (500ms, 500s)"),
        ("send \"AT\\r\"\nsend 1B5B\n", [], "test.qlx:2: a hex byte is two digits: '1B5B'"),
        ("send \"AT\\r\"\nfrobnicate\n", [], "test.qlx:2: unknown step 'frobnicate'"),
        ("send \"AT\\r\"\nsend F13\n", [], "test.qlx:2: unknown key name 'F13' (a hex byte is two digits)"),
        ("send \"AT\\r\"\n" + "send \"" + "x" * 5000 + "\"\n", [], "test.qlx:2: line longer than 4096 bytes"),
    ]
    for text, args, message in cases:
        script(ctx, text)
        code, out, err = qlxrun(ctx, ["--wire", pty.path] + args + ["test.qlx"])
        expect(code == 2 and err.splitlines() == [message], "%r: exit %d, %r" % (message, code, err))
        expect(out == "", "nothing ran for %r" % message)
    script(ctx, "# filler\n" * (1 << 17) + "send 41\n", "big.qlx")
    code, out, err = qlxrun(ctx, ["--wire", pty.path, "big.qlx"])
    expect(code == 2 and "larger than 1 MiB" in err, "a script over 1 MiB: %d %r" % (code, err))
    script(ctx, "send 41\n")
    for args, message in [([], "no script given"), (["--frob", "test.qlx"], "unknown option '--frob'"),
                          (["a.qlx", "test.qlx"], "one script at a time"),
                          (["--wire", "rfc2217://nohost", "test.qlx"], "rfc2217://nohost: no port after the host"),
                          (["--wire", str(ctx.tmp / "no-such-tty"), "test.qlx"], "No such file"),
                          (["--wire", "loop://", "--ini", "missing.ini", "test.qlx"], "missing.ini: no such file"),
                          (["--wire", "loop://", "missing.qlx"], "missing.qlx: no such file")]:
        code, out, err = qlxrun(ctx, args)
        expect(code == 2 and message in err, "%r: exit %d %r" % (args, code, err))
    script(ctx, "send \"AT\\r\"\nsend F1\n", "key.qlx")
    (ctx.tmp / "SHORT.KEY").write_bytes(bytes(10279))
    for keys, message in [("NONE.KEY", "qlxrun: NONE.KEY: no such file"),
                          ("SHORT.KEY", "qlxrun: SHORT.KEY: not a hot key file (shorter than ten records of 1028 bytes)")]:
        code, out, err = qlxrun(ctx, ["--wire", pty.path, "--keys", keys, "key.qlx"])
        expect(code == 2 and err.splitlines() == [message], "%s: exit %d %r" % (keys, code, err))
    expect(pty.read(timeout=0.3) == b"", "nothing reached the peer")
    code, out, _ = qlxrun(ctx, ["--version"])
    expect(code == 0 and out.startswith("qlxrun "), "--version: %r" % out)
    code, out, _ = qlxrun(ctx, ["--help"])
    expect(code == 0 and out.startswith("usage: qlxrun"), "--help: %r" % out)


def test_settings_from_the_ini_file_reach_the_line(ctx):
    pty = ctx.pty()
    (ctx.tmp / "QLXTest.ini").write_bytes(b"[ComSets]\r\nComPort=1\r\nRates=115200,57600\r\nBaudRate=1\r\n"
                                          b"DataBits=1\r\nParityBits=1\r\n")
    script(ctx, "wait 1ms\n")
    code, out, err = qlxrun(ctx, ["--wire", pty.path, "test.qlx"])
    expect(code == 0, "exit %d %s" % (code, err))
    expect(" COM1 line 57600 7O1\n" in out, "the file's settings in the transcript:\n" + out)
    import termios
    attrs = pty.settings()
    expect(attrs[4] == termios.B57600 and attrs[2] & termios.PARODD, "the line runs 57600 odd: %r" % attrs[:6])


if __name__ == "__main__":
    qlxe2e.main()
