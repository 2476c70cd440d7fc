"""qlxtest's files in tmux, as a user would meet them: a refused Open File
never becomes the file that later saves write; a file picked in another
directory is the one read; a read-only hot key file and a read-only settings
file are never replaced (the program run as an unprivileged user, since root
passes every permission check); FIFOs, devices, directories and an oversize
settings file are refused at start-up and at save without holding the
program up; a settings file of exactly 1 MiB is read, and a save that would
make it larger is refused; temporary files of a killed save are gone after the next start.
Both language builds where their screens differ."""

import os
import stat
import time

import qlxe2e
from qlxe2e import expect, key_file

INI = "QLXTest.ini"
KEY = "QLXTEST.KEY"
GB = "gb2312"
SHADE = 0xB2

# What differs between the two builds here.
BUILDS = {
    "qlxtest": {"encoding": "cp437", "welcome": "Welcome to Brambleline!",
                "open_error": "Open hot key file Error!", "write_key_error": "Write hot key file Error!",
                "write_ini_error": "Write ini file Error!"},
    "qlxtest-cn": {"encoding": GB, "welcome": "Welcome to Brambleline!",
                   "open_error": "打开热键文件错误!", "write_key_error": "写热键文件错误!",
                   "write_ini_error": "写配置文件错误!"},
}


def ini_text(port=0, baud=0, data=0, parity=0):
    return ("[ComSets]\r\nComPort=%d\r\nBaudRate=%d\r\nDataBits=%d\r\nParityBits=%d\r\n"
            % (port, baud, data, parity)).encode()


def on_bar(scr):
    return scr.attr(0, 0) == 0x3E and any(a == 0x1F for a in scr.attrs(1, 0, 30))


def start(ctx, program="qlxtest", **kwargs):
    s = ctx.start(program, **kwargs)
    s.wait_for(on_bar, what="the menu bar read")
    return s


def error_box(s, text, program="qlxtest", timeout=10.0):
    """Wait for the kit's error box with `text`; returns the screen."""
    raw = (" %s " % text).encode(BUILDS[program]["encoding"])
    return s.wait_for(lambda scr: raw in scr.raw(11) and scr.attr(11, 40) == 0x40, timeout=timeout,
                      what="the error box %r" % text)


def close_error_box(s):
    s.keys("Escape")
    s.wait_for(lambda scr: scr.attr(11, 40) != 0x40, what="the error box closed")


def file_name_shown(scr, name):
    return scr.text(24, 54, len(name)) == name


def answers_keys(s, what):
    """The program still answers: the Help menu opens within a second and
    closes again."""
    s.keys("h")
    s.wait_for(lambda scr: scr.char(2, 22) == 0xDA or scr.char(2, 24) == 0xDA, timeout=1.0,
               what="the Help menu within a second (%s)" % what)
    s.keys("Escape", "Escape")
    s.wait_for(lambda scr: scr.char(2, 24) == SHADE and scr.char(2, 22) == SHADE, what="the menu closed")


def save_hot_keys(s):
    """Option, Define HotKey0, PgDn: the table goes to the current file."""
    s.keys("o")
    s.wait_for(lambda scr: scr.char(2, 15) == 0xDA, what="the Option menu")
    s.type("0")
    s.wait_for(lambda scr: scr.char(2, 8) == 0xC9, what="the Define HotKey dialog")
    s.keys("PageDown")


def save_settings(s):
    """Option, Set SerialPort, PgDn: the settings go to the settings file."""
    s.keys("o")
    s.wait_for(lambda scr: scr.char(2, 15) == 0xDA, what="the Option menu")
    s.type("s")
    s.wait_for(lambda scr: scr.char(5, 20) == 0xC9, what="the settings dialog")
    s.keys("PageDown")


def mode_of(path):
    return stat.S_IMODE(os.lstat(path).st_mode)


# ---- Open File --------------------------------------------------------------------------


def test_a_refused_open_never_becomes_the_file_a_save_writes(ctx):
    for program in BUILDS:
        work = ctx.tmp / program
        work.mkdir()
        current = key_file({0: (0x4000, b"abc")})
        (work / KEY).write_bytes(current)
        notes = b"my notes: not a hot key file at all\n" * 3
        (work / "NOTES.KEY").write_bytes(notes)
        s = start(ctx, program, cwd=work)
        before = os.stat(work / KEY).st_ino

        s.keys("f")
        s.wait_for(lambda scr: scr.char(2, 8) == 0xDA, what="the File menu")
        s.type("o")
        s.wait_for(lambda scr: scr.text(7, 25, 10) == "NOTES.KEY ", what="the pick list")
        s.keys("Enter")                                  # the first entry: NOTES.KEY
        error_box(s, BUILDS[program]["open_error"], program)
        close_error_box(s)
        scr = s.wait_for(lambda scr: file_name_shown(scr, KEY + " "), what="the old name on the help line")

        save_hot_keys(s)
        s.wait_for(lambda scr: scr.char(2, 8) == SHADE and file_name_shown(scr, KEY), what="saved")
        expect((work / "NOTES.KEY").read_bytes() == notes, "%s: the refused file changed" % program)
        expect((work / KEY).read_bytes() == current, "%s: the table goes to the current file" % program)
        expect(os.stat(work / KEY).st_ino != before, "%s: the current file was written anew" % program)
        expect(sorted(os.listdir(work)) == sorted([KEY, "NOTES.KEY"]), "%s: files %s" % (program, os.listdir(work)))


# ---- files the user may not replace ---------------------------------------------------


def test_read_only_files_are_not_replaced_for_an_unprivileged_user(ctx):
    for program in BUILDS:
        work = ctx.tmp / program
        work.mkdir()
        keys = key_file({0: (0x4000, b"abc")})
        ini = b"; shared\n" + ini_text(0, 1, 0, 0)
        (work / KEY).write_bytes(keys)
        (work / INI).write_bytes(ini)
        for name in (KEY, INI):
            os.chown(work / name, 65534, 65534)
            os.chmod(work / name, 0o444)
        s = start(ctx, program, cwd=work, user="nobody")

        save_hot_keys(s)
        error_box(s, BUILDS[program]["write_key_error"], program)
        close_error_box(s)
        save_settings(s)
        error_box(s, BUILDS[program]["write_ini_error"], program)
        close_error_box(s)
        answers_keys(s, program)
        for name, data in ((KEY, keys), (INI, ini)):
            expect((work / name).read_bytes() == data, "%s: %s changed" % (program, name))
            expect(mode_of(work / name) == 0o444, "%s: %s mode %o" % (program, name, mode_of(work / name)))
            expect(os.stat(work / name).st_uid == 65534, "%s: %s owner" % (program, name))
        expect(sorted(os.listdir(work)) == sorted([KEY, INI]), "%s: files %s" % (program, os.listdir(work)))


# ---- file kinds ----------------------------------------------------------------------------


def make_kind(path, kind):
    """Put a file of `kind` at `path` (replacing what is there)."""
    if path.is_symlink() or path.is_file():
        path.unlink()
    if kind == "fifo":
        os.mkfifo(path)
    elif kind in ("/dev/zero", "/dev/urandom"):
        os.symlink(kind, path)
    elif kind == "directory":
        path.mkdir()
    elif kind == "oversize":
        path.write_bytes(ini_text(1, 1, 0, 0) + b";" * (1 << 20))
    else:
        raise ValueError(kind)


def same_kind(path, kind):
    mode = os.lstat(path).st_mode
    return {"fifo": stat.S_ISFIFO, "/dev/zero": stat.S_ISLNK, "/dev/urandom": stat.S_ISLNK,
            "directory": stat.S_ISDIR, "oversize": stat.S_ISREG}[kind](mode)


KINDS = [(INI, kind) for kind in ("fifo", "/dev/zero", "/dev/urandom", "directory", "oversize")] + \
        [(KEY, kind) for kind in ("fifo", "/dev/zero", "/dev/urandom", "directory")]


def test_fifos_devices_directories_and_oversize_files_are_refused(ctx):
    n = 0
    for name, kind in KINDS:
        for when in ("start", "save"):
            n += 1
            what = "%s as %s at %s" % (name, kind, when)
            work = ctx.tmp / ("k%d" % n)
            work.mkdir()
            if when == "start":
                make_kind(work / name, kind)
            started = time.monotonic()
            s = ctx.start("qlxtest", cwd=work)
            if when == "start" and name == KEY:
                error_box(s, "Open hot key file Error!", timeout=5.0)
                close_error_box(s)
            s.wait_for(on_bar, timeout=5.0, what="the menu bar (%s)" % what)
            expect(time.monotonic() - started < 5.0, "%s: start-up held up" % what)
            if when == "save":
                make_kind(work / name, kind)
                if name == KEY:
                    save_hot_keys(s)
                    error_box(s, "Write hot key file Error!", timeout=5.0)
                else:
                    save_settings(s)
                    error_box(s, "Write ini file Error!", timeout=5.0)
                close_error_box(s)
            answers_keys(s, what)
            expect(same_kind(work / name, kind), "%s: it is still what it was" % what)
            if kind == "oversize":
                expect(os.path.getsize(work / name) == len(ini_text()) + (1 << 20), "%s: size changed" % what)
            leftovers = sorted(p for p in os.listdir(work) if p not in (INI, KEY))
            expect(not leftovers, "%s: stray files %s" % (what, leftovers))
            s.close()


def test_a_settings_file_at_the_limit_is_read_and_never_saved_past_it(ctx):
    import termios
    for program in BUILDS:
        work = ctx.tmp / ("limit-" + program)
        work.mkdir()
        head = b"[ComSets]\r\nComPort=0\r\nBaudRate=1\r\nDataBits=0\r\n"   # 4800 baud, no ParityBits
        ini = head + b";" * ((1 << 20) - len(head) - 2) + b"\r\n"
        (work / INI).write_bytes(ini)
        s = start(ctx, program, cwd=work)
        s.wait_for(lambda scr: s.com1.settings()[5] == termios.B4800, what="COM1 at 4800 baud from the file")
        save_settings(s)                                 # ParityBits added: over 1 MiB, refused
        error_box(s, BUILDS[program]["write_ini_error"], program)
        close_error_box(s)
        answers_keys(s, program)
        expect((work / INI).read_bytes() == ini, "%s: the settings file changed" % program)
        expect(sorted(os.listdir(work)) == sorted([INI, KEY]), "%s: files %s" % (program, os.listdir(work)))


# ---- litter -------------------------------------------------------------------------------


def test_temporary_files_of_killed_saves_are_removed_at_start(ctx):
    work = ctx.tmp / "work"
    work.mkdir()
    gone = os.fork()
    if gone == 0:
        os._exit(0)
    os.waitpid(gone, 0)
    stale = ".qlxtmp-%d-a1B2c3" % gone
    running = ".qlxtmp-%d-a1B2c3" % os.getpid()       # its maker still runs
    other = "notes.qlxtmp-%d-a1B2c3" % gone            # not the pattern
    for name in (stale, running, other):
        (work / name).write_bytes(b"half a save")
    (work / INI).write_bytes(ini_text(0, 2, 0, 0))
    s = start(ctx, cwd=work)
    expect(sorted(os.listdir(work)) == sorted([running, other, INI, KEY]),
           "after the start: %s" % sorted(os.listdir(work)))
    answers_keys(s, "after the clean-up")


if __name__ == "__main__":
    qlxe2e.main()
