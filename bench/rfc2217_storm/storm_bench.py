#!/usr/bin/env python3
"""Processor time of qlxtest while its RFC 2217 server floods it with
modem-state notifications.

A local server takes the connection, agrees to the com port option and
then sends NOTIFY-MODEMSTATE (IAC SB COM-PORT-OPTION 107 value IAC SE) as
fast as the socket takes it, the value toggling CTS and DCD.  qlxtest runs
with COM1 on rfc2217://127.0.0.1:PORT through the idle measurement
(bench/idle/idle_bench.py, the menu bar and the test screen), which prints
the program's share of one core.  The server's rate is printed at the end.
A hostile server must not take the machine: the target is a few percent of
a core at most, against the 100 % of a program that decodes all it gets.

usage: storm_bench.py --bin BUILD/bin [--seconds 10] [--program qlxtest]
"""
import argparse
import os
import socket
import subprocess
import sys
import threading
import time

IAC, SB, SE, DO, WILL = 255, 250, 240, 253, 251
COM_PORT = 44
NOTIFY_MODEMSTATE = 7 + 100


def storm(listener, counts, stop):
    conn, _ = listener.accept()
    conn.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 1 << 20)
    conn.sendall(bytes([IAC, DO, COM_PORT, IAC, WILL, 0, IAC, WILL, 3]))
    chunk = b"".join(bytes([IAC, SB, COM_PORT, NOTIFY_MODEMSTATE, v, IAC, SE]) for v in (0x90, 0x11) * 4096)
    conn.setblocking(False)
    while not stop.is_set():
        try:
            counts[0] += conn.send(chunk)
        except BlockingIOError:
            time.sleep(0.0005)
        except OSError:
            break
        try:
            conn.recv(65536)  # the client's offers and settings, passed over
        except (BlockingIOError, InterruptedError):
            pass
        except OSError:
            break
    conn.close()


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--bin", required=True, help="folder with the programs (BUILD/bin)")
    ap.add_argument("--program", default="qlxtest")
    ap.add_argument("--seconds", type=float, default=10.0)
    args = ap.parse_args()

    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    port = listener.getsockname()[1]
    counts, stop = [0], threading.Event()
    server = threading.Thread(target=storm, args=(listener, counts, stop), daemon=True)
    server.start()
    idle = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "idle", "idle_bench.py")
    started = time.monotonic()
    try:
        rc = subprocess.run([sys.executable, idle, "--bin", args.bin, "--program", args.program, "--seconds",
                             str(args.seconds), "--env", "QLX_COM1=rfc2217://127.0.0.1:%d" % port]).returncode
    finally:
        stop.set()
    elapsed = time.monotonic() - started
    print("server: %.1f MB of notifications in %.0f s (%.1f MB/s)"
          % (counts[0] / 1e6, elapsed, counts[0] / 1e6 / elapsed))
    return rc


if __name__ == "__main__":
    sys.exit(main())
