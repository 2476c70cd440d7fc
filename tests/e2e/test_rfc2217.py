"""qlxtest and keydemo on an rfc2217:// wire through a real ser2net: the
server's connector is a pseudo-terminal the test holds (or keypad-sim's),
its accepter telnet(rfc2217) on a free loopback port.  The settings dialog
sets the far line's speed; bytes go both ways, 0xFF included; the server
killed and started again: the wire dials again and sets the far line
again; keydemo reads a password from keypad-sim through the server."""

import os
import pathlib
import shutil
import signal
import socket
import subprocess
import termios
import time

import qlxe2e
from qlxe2e import expect, key_file, E2EError
from test_keydemo import Sim, keys_file, wait_work, finish, WELCOME, STATUS_ROW
from test_qlxtest_term import start, enter_test, cell_is, expect_cell, RECEIVED, HOTKEY

SHADE = 0xB2
SPEEDS = {getattr(termios, "B%d" % r): r for r in (1200, 2400, 4800, 9600, 19200)}


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listening(port):
    """Whether something listens on 127.0.0.1:port (from /proc/net/tcp)."""
    want = "0100007F:%04X" % port
    for line in pathlib.Path("/proc/net/tcp").read_text().splitlines()[1:]:
        fields = line.split()
        if fields[1] == want and fields[3] == "0A":
            return True
    return False


class Ser2net:
    """ser2net in the foreground with a configuration of one connection:
    telnet(rfc2217) on 127.0.0.1:port to the serial device `device`."""

    def __init__(self, ctx, device, default="1200n81"):
        if shutil.which("ser2net") is None:
            raise E2EError("ser2net is not installed (Debian package ser2net)")
        self.port = free_port()
        self.config = ctx.tmp / "ser2net.yaml"
        self.config.write_text(
            "%%YAML 1.1\n---\n"
            "connection: &qlx\n"
            "  accepter: telnet(rfc2217),tcp,127.0.0.1,%d\n"
            "  connector: serialdev,%s,%s,local\n"
            "  options:\n"
            "    kickolduser: true\n"
            "    mdns: false\n" % (self.port, device, default))
        self.log = ctx.tmp / "ser2net.out"
        self.proc = None
        self.env = None  # the server's environment: this process's unless a subclass sets one

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
        return False

    @property
    def url(self):
        return "rfc2217://127.0.0.1:%d" % self.port

    def start(self):
        out = open(self.log, "ab")
        # -u: no UUCP lock files for the device.
        self.proc = subprocess.Popen(["ser2net", "-n", "-d", "-u", "-c", str(self.config)],
                                     stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, env=self.env)
        out.close()
        deadline = time.monotonic() + 10
        while not listening(self.port):
            if self.proc.poll() is not None or time.monotonic() > deadline:
                raise E2EError("ser2net does not listen on port %d: %s" % (self.port, self.log.read_text()))
            time.sleep(0.02)
        return self

    def kill(self):
        """Ends the server at once, as a crash would."""
        self.proc.kill()
        self.proc.wait(10)

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def speed(pty):
    attrs = pty.settings()          # tcgetattr on the far line
    return SPEEDS.get(attrs[5], attrs[5])


def wait_speed(pty, rate, what, timeout=10.0):
    deadline = time.monotonic() + timeout
    while speed(pty) != rate:
        if time.monotonic() > deadline:
            raise E2EError("%s: the far line runs at %s, want %d" % (what, speed(pty), rate))
        time.sleep(0.02)


def wire_events(s):
    return [line.split(" ", 3)[3] for line in s.wirelog() if line.split(" ", 3)[2:3] == ["COM1"]]


def wait_events(s, predicate, what, timeout=10.0):
    deadline = time.monotonic() + timeout
    while True:
        ev = wire_events(s)
        if predicate(ev):
            return ev
        if time.monotonic() > deadline:
            raise E2EError("wire log: %s not seen; COM1 events %s" % (what, ev))
        time.sleep(0.05)


def choose_4800(s):
    s.keys("o")
    s.wait_for(lambda scr: scr.char(2, 15) == 0xDA, what="the Option menu")
    s.type("s")
    s.wait_for(lambda scr: scr.char(5, 20) == 0xC9 and b"Set ComPort Parameter" in scr.raw(5),
               what="the settings dialog")
    s.keys("Tab", "Tab", "Down", "Space")
    s.wait_for(lambda scr: scr.text(12, 24, 8) == "(*) 4800", what="4800 chosen")
    s.keys("PageDown")
    s.wait_for(lambda scr: scr.char(5, 20) == SHADE, what="the dialog accepted")
    s.keys("Left", "Left")           # the bar back at Test


def both_ways(s, far, first_cell):
    """Bytes with 0xFF from the far line show as received cells; F5's hot
    key bytes (0xFF among them) reach the far line as they are."""
    far.write(b"x\xffy")
    s.wait_for(lambda scr: cell_is(scr, first_cell + 2, "79 ", " y ", RECEIVED), what="x FF y received")
    scr = s.screen()
    expect_cell(scr, first_cell, "78 ", " x ", RECEIVED)
    expect(cell_is(scr, first_cell + 1, "FF ", b" \xff ", RECEIVED), "FF received as one byte", scr)
    s.keys("F5")
    got = far.read_exact(3)
    expect(got == b"A\xffB", "the far line got %s, want 41 FF 42" % got.hex(" "))
    s.wait_for(lambda scr: cell_is(scr, first_cell + 5, "42 ", " B ", HOTKEY), what="the hot key's bytes shown")
    expect(far.read(0.3) == b"", "nothing more on the far line (no Telnet command leaks)")


def test_qlxtest_sets_the_far_line_and_survives_a_server_restart(ctx):
    far = ctx.pty()
    with Ser2net(ctx, far.path) as server:
        qlxtest_through(ctx, far, server)


def qlxtest_through(ctx, far, server):
    work = ctx.tmp / "work"
    work.mkdir()
    (work / "QLXTEST.KEY").write_bytes(key_file({0: (0x3F00, b"A\xffB")}))
    s = start(ctx, com1=server.url, cwd=work, wirelog=True)
    wait_speed(far, 9600, "at start-up (ser2net's own default is 1200)")
    opened = wait_events(s, lambda ev: "open " + server.url in ev, "the wire opened")
    expect("line 9600 8N1" in opened, "the frame as the port opened: %s" % opened)

    choose_4800(s)
    wait_speed(far, 4800, "after the settings dialog")
    enter_test(s)
    both_ways(s, far, 0)

    # The server goes away; the far line is set back to 9600 meanwhile.
    server.kill()
    wait_events(s, lambda ev: any(e.startswith("lost ") for e in ev), "the wire lost")
    attrs = far.settings()
    attrs[4] = attrs[5] = termios.B9600
    termios.tcsetattr(far.slave, termios.TCSANOW, attrs)
    far.drain()
    server.start()
    wait_events(s, lambda ev: ev.count("open " + server.url) == 2, "the wire opened again")
    wait_speed(far, 4800, "after the server came back")
    both_ways(s, far, 6)

    s.keys("M-x")
    s.wait_for(lambda scr: scr.text(9, 11, 19) == " Sure Exit (Y/N) ? ", what="the exit box")
    s.type("y")
    expect(s.wait_exit(20) == 0, "exit code %s" % s.exit_code)
    ev = wire_events(s)
    expect([e for e in ev if e.startswith("line ")] == ["line 9600 8N1", "line 4800 8N1"],
           "the frames the program asked for: %s" % ev)
    expect(any(e.startswith("rx 78 FF 79") for e in ev) and any(e.startswith("tx 41 FF 42") for e in ev),
           "the data bytes in the log as for other wires: %s" % ev)
    expect("server does not control the port" not in s.stderr(), "ser2net controls the port: %s" % s.stderr())
    expect("Sanitizer" not in s.stderr(), "sanitizer report:\n" + s.stderr())


def test_keydemo_reads_the_keypad_through_ser2net(ctx):
    keys = keys_file(ctx)
    with Sim(ctx, keys, "--password", "abcd") as sim:
        with Ser2net(ctx, sim.path) as server:
            s = ctx.start("keydemo", env={"KEYDEMO_KEYS": str(keys)}, com1=server.url)
            s.wait_text(WELCOME, row=STATUS_ROW)
            s.keys("F1")
            wait_work(s, ["Enter password(1): abcd"])
            finish(s, sim)


if __name__ == "__main__":
    qlxe2e.main()
