"""qlxrun on an rfc2217:// wire through a real ser2net whose connector is a
pseudo-terminal the test holds.  A pseudo-terminal has no modem lines and
drops parity, so ser2net runs with a shim (modem_lines_shim.c, LD_PRELOAD)
that gives it the lines a serial device has and logs what ser2net does to
its device: the frame it sets, DTR / RTS, breaks; the inputs it reads come
from a file the test writes.  `line 57600 8E1` reaches the far line
(tcgetattr: 57600, and the even parity ser2net set); `dtr off`, `rts off`,
`dtr on` and `break 250ms` reach ser2net's device in order; `expect cts on` sees
the input the server reports."""

import os
import subprocess
import termios
import time

import qlxe2e
from qlxe2e import expect, E2EError
from test_rfc2217 import Ser2net
from test_qlxrun import qlxrun, script


class ShimmedSer2net(Ser2net):
    """ser2net with the modem-lines shim preloaded."""

    def __init__(self, ctx, device):
        super().__init__(ctx, device)
        shim = ctx.bin.parent / "tests" / "libqlx_modem_lines_shim.so"
        if not shim.exists():
            raise E2EError("the shim %s is not built" % shim)
        self.shim_log = ctx.tmp / "device.log"
        self.inputs = ctx.tmp / "inputs"
        self.inputs.write_text("")
        self.env = dict(os.environ, LD_PRELOAD=str(shim), QLX_SHIM_LOG=str(self.shim_log),
                        QLX_SHIM_INPUTS=str(self.inputs))

    def device_log(self):
        return self.shim_log.read_text().splitlines() if self.shim_log.exists() else []

    def wait_device(self, wanted, what, timeout=10.0):
        """The device log once it holds `wanted` in order (other lines between)."""
        deadline = time.monotonic() + timeout
        while True:
            log = self.device_log()
            it = iter(log)
            if all(any(line == w for line in it) for w in wanted):
                return log
            if time.monotonic() > deadline:
                raise E2EError("ser2net's device: %s not seen in order; its log: %r" % (what, log))
            time.sleep(0.05)


def test_line_modem_lines_and_break_reach_the_server(ctx):
    far = ctx.pty()
    with ShimmedSer2net(ctx, far.path) as server:
        server.inputs.write_text("cts dsr")
        script(ctx, """case line
line 57600 8E1
send "hello"
expect "back" 3s
case modem lines
dtr off                 # each change held a moment: the wire gives the
wait 100ms              # server the lines as they stand when it writes
rts off
wait 100ms
dtr on
wait 100ms
break 250ms
expect cts on 5s
expect dsr on 1s
expect dcd off 1s
wait 300ms
""", "remote.qlx")
        p = subprocess.Popen([str(ctx.bin / "qlxrun"), "--wire", server.url, "remote.qlx"], cwd=str(ctx.tmp),
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        got = far.read_until(b"hello", timeout=10)
        expect(got.endswith(b"hello"), "the far line got %r" % got)
        # ser2net sets its device as the settings come, beside the bytes.
        deadline = time.monotonic() + 10
        while far.settings()[4] != termios.B57600:
            if time.monotonic() > deadline:
                raise E2EError("line 57600 8E1: the far line runs at %r" % far.settings()[4:6])
            time.sleep(0.02)
        attrs = far.settings()   # tcgetattr on the far line
        expect(attrs[4] == termios.B57600 and attrs[5] == termios.B57600, "far line speed %r" % attrs[4:6])
        expect(attrs[2] & termios.CSIZE == termios.CS8 and not attrs[2] & termios.CSTOPB,
               "far line 8 data bits, 1 stop bit: cflag %o" % attrs[2])
        far.write(b"back")
        out, err = p.communicate(timeout=30)
        out, err = out.decode(), err.decode()
        expect(p.returncode == 0, "exit %d:\n%s\n%s" % (p.returncode, out, err))
        log = server.wait_device(["frame CS8 PARENB=1 PARODD=0 CSTOPB=0", "DTR=0 RTS=1", "DTR=0 RTS=0",
                                  "DTR=1 RTS=0", "break on", "break off"], "8E1, the modem lines and the break")
        expect(" COM1 modem DTR=0 RTS=1\n" in out and " inputs CTS=1 DSR=1 RI=0 DCD=0\n" in out,
               "the transcript:\n" + out)
        expect(" case modem lines passed\n" in out, "the verdict:\n" + out)


def test_an_input_the_server_never_reports_fails(ctx):
    far = ctx.pty()
    with ShimmedSer2net(ctx, far.path) as server:
        server.inputs.write_text("dsr")
        script(ctx, "expect dsr on 5s\nexpect ri on 1500ms\n", "ri.qlx")
        code, out, err = qlxrun(ctx, ["--wire", server.url, "ri.qlx"])
        expect(code == 1 and err.splitlines() == ["ri.qlx:2: expect ri on within 1500 ms: RI stayed off"],
               "exit %d %r\n%s" % (code, err, out))


if __name__ == "__main__":
    qlxe2e.main()
