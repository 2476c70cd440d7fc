"""The forms of a wire as the programs take them at start: a wire of a
malformed form, on the command line or in QLX_COM1 / QLX_COM2, is refused
before the screen is taken (the message names the argument or variable,
the value and what is wrong; exit 2), in qlxtest, qlxtest-cn, keydemo and
keypad-sim; beside them well-formed wires that are away, which show the
notice line and are tried again until they come."""

import os
import socket
import subprocess
import threading
import time

import qlxe2e
from qlxe2e import expect
from test_keydemo import keys_file, WELCOME, STATUS_ROW
from test_wire_notice import wait_pane, line_is, leave

FORMS = "a device path, loop://, socket://HOST:PORT, rfc2217://HOST:PORT or none"

# (wire, what is wrong with it)
MALFORMED = [
    ("socket://127.0.0.1:99999", "port 99999 is out of range (1 to 65535)"),
    ("socket://127.0.0.1:65536", "port 65536 is out of range (1 to 65535)"),
    ("rfc2217://127.0.0.1:0", "port 0 is out of range (1 to 65535)"),
    ("socket://127.0.0.1:abc", "port 'abc' is not a number"),
    ("socket://:2001", "no host before the port (socket://HOST:PORT)"),
    ("rfc2217://labhost", "no port after the host (rfc2217://HOST:PORT)"),
    ("rfc2217://[::1:2002", "'[' without ']' (an IPv6 address is written [ADDRESS]:PORT)"),
    ("socket:/127.0.0.1:2001", "not of the form socket://HOST:PORT"),
    ("tcp://127.0.0.1:2001", "unknown kind of wire 'tcp:' (%s)" % FORMS),
    ("loop://x", "loop:// takes nothing else"),
    ("/dev/", "'/dev/' ends in '/': a directory, not a device"),
]


def run(ctx, program, args, env):
    """`program` outside tmux with a screen dump named: (exit, out, err,
    whether the screen was taken)."""
    dump = ctx.tmp / "screen.bin"
    full = dict(os.environ, QLX_COM1="none", QLX_COM2="none", LANG="C.UTF-8", QLX_VIDEO=str(dump),
                KEYDEMO_KEYS=str(keys_file(ctx)))
    full.update(env)
    work = ctx.tmp / "work"
    work.mkdir(exist_ok=True)
    proc = subprocess.run([str(ctx.bin / program)] + list(args), env=full, cwd=str(work),
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20)
    taken = dump.exists()
    if taken:
        dump.unlink()
    return proc.returncode, proc.stdout.decode(), proc.stderr.decode(), taken


def ways(program, wire):
    """The ways `program` is given `wire`: (arguments, environment, the
    message's first line without the program's name, whether the usage
    follows)."""
    env_com1 = ([], {"QLX_COM1": wire}, "QLX_COM1='%s'" % wire, False)
    env_com2 = ([], {"QLX_COM2": wire}, "QLX_COM2='%s'" % wire, False)
    if program == "keypad-sim":
        return [(["--wire", wire], {}, "--wire '%s'" % wire, True)]
    if program == "keydemo":
        return [env_com1, env_com2,
                ([wire], {}, "COM1's wire '%s'" % wire, True),
                (["2", wire], {}, "COM2's wire '%s'" % wire, True)]
    return [env_com1, env_com2,
            ([wire], {}, "COM1's wire '%s'" % wire, True),
            (["--com2", wire], {}, "--com2 '%s'" % wire, True),
            (["loop://", "--com2=" + wire], {}, "--com2 '%s'" % wire, True)]


def test_a_malformed_wire_is_refused_before_the_screen_is_taken(ctx):
    for program in ("qlxtest", "qlxtest-cn", "keydemo", "keypad-sim"):
        for wire, fault in MALFORMED:
            for args, env, named, usage in ways(program, wire):
                what = "%s %s %s" % (program, env, args)
                code, out, err, taken = run(ctx, program, args, env)
                lines = err.splitlines()
                expect(code == 2 and out == "" and not taken, "%s: exit %d, out %r, screen taken %s, err %r"
                       % (what, code, out, taken, err))
                expect(lines and lines[0] == "%s: %s: %s" % (program, named, fault),
                       "%s: the message %r, want %r" % (what, lines[:1], "%s: %s: %s" % (program, named, fault)))
                expect(usage == (len(lines) > 1 and lines[1].startswith("Usage: ")),
                       "%s: the usage %s: %r" % (what, "missing" if usage else "given", err))
    expect(not (ctx.tmp / "work" / "QLXTest.ini").exists(), "a refused qlxtest must not start")


def test_an_empty_wire_is_the_default_in_the_environment_and_refused_as_an_argument(ctx):
    code, out, err, taken = run(ctx, "qlxtest", [""], {})
    expect((code, taken) == (2, False) and err.startswith("qlxtest: COM1's wire '': an empty wire name (%s)\n" % FORMS),
           "qlxtest '': exit %d, err %r" % (code, err))
    code, out, err, taken = run(ctx, "keydemo", ["2", ""], {})
    expect((code, taken) == (2, False) and err.startswith("keydemo: COM2's wire '': an empty wire name"),
           "keydemo 2 '': exit %d, err %r" % (code, err))


class Listener:
    """A TCP listener on a port that was free (nothing listened there
    before), made when the test says so; for rfc2217:// it agrees to the
    com port option at once."""

    def __init__(self, telnet):
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            self.port = probe.getsockname()[1]
        self.telnet = telnet
        self.sock = None
        self.accepted = threading.Event()
        self._peers = []

    def listen(self):
        self.sock = socket.socket()
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", self.port))
        self.sock.listen(4)
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                peer, _ = self.sock.accept()
            except OSError:
                return
            self._peers.append(peer)
            if self.telnet:
                peer.sendall(bytes([255, 253, 44]))   # IAC DO COM-PORT-OPTION
            self.accepted.set()

    def close(self):
        for p in self._peers:
            p.close()
        if self.sock:
            self.sock.close()


def wait_log(s, text, what, timeout=10.0):
    """Until a line of the wire log holds `text` (the log is written
    behind the program's back)."""
    deadline = time.monotonic() + timeout
    while not any(text in line for line in s.wirelog()):
        expect(time.monotonic() < deadline, "%s: %r not in the wire log: %r" % (what, text, s.wirelog()))
        time.sleep(0.05)


def test_a_well_formed_wire_that_is_away_shows_the_notice_and_is_tried_again(ctx):
    keys = keys_file(ctx)
    # (program, scheme, arguments, environment, the port): a server that is
    # not there yet, named each way; then it listens and the wire comes.
    cases = [
        ("qlxtest", "socket", lambda w: [w], {}, 1),
        ("qlxtest", "rfc2217", lambda w: [], {"QLX_COM1": True}, 1),
        ("qlxtest-cn", "socket", lambda w: ["--com2", w], {}, 2),
        ("qlxtest", "rfc2217", lambda w: [], {"QLX_COM2": True}, 2),
        ("keydemo", "socket", lambda w: [w], {}, 1),
        ("keydemo", "rfc2217", lambda w: ["2", w], {}, 2),
        ("keydemo", "socket", lambda w: ["2"], {"QLX_COM2": True}, 2),
    ]
    for n, (program, scheme, make_args, names, port) in enumerate(cases):
        server = Listener(telnet=scheme == "rfc2217")
        try:
            wire = "%s://127.0.0.1:%d" % (scheme, server.port)
            args = make_args(wire)
            env = {"KEYDEMO_KEYS": str(keys)}
            env.update({name: wire for name in names})
            work = ctx.tmp / ("work-%d" % n)
            work.mkdir()
            (work / "QLXTest.ini").write_bytes(b"[ComSets]\r\nComPort=%d\r\n" % (port - 1))
            s = ctx.start(program, args=args, env=env, cwd=work, wirelog=True, com1=False, com2=False)
            what = "%s %s %s" % (program, args, sorted(names))
            notice = "COM%d %s: cannot connect: Connection refused; retrying" % (port, wire)
            wait_pane(s, line_is(24, notice), "%s: the notice" % what)
            server.listen()
            expect(server.accepted.wait(10), "%s: the wire was not tried again" % what)
            wait_pane(s, lambda lines: len(lines) > 24 and notice not in lines[24], "%s: the notice gone" % what)
            wait_log(s, " COM%d open %s" % (port, wire), what)
            if program == "keydemo":
                s.keys("F10")
                expect(s.wait_exit() == 0, "%s: exit code %s" % (what, s.exit_code))
            else:
                leave(s)
        finally:
            server.close()


if __name__ == "__main__":
    qlxe2e.main()
