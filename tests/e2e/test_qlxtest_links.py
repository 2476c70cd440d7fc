"""qlxtest among links that another user planted in a shared directory
(sticky and writable by everyone, like /tmp), on a machine whose kernel
does not protect them (fs.protected_symlinks off): the program keeps the
rule itself.  Run as root, the links belong to a second user (nobody):
the hot key file made at start-up, a settings save, Save File as and the
NAME~ backup of a refused file neither create nor read anything through
them and show the usual error box; the same links of the user are
followed; NAME~ is the old name itself, a link or a file with its owner
and mode.  One run as an unprivileged user, with a third user's link."""

import os
import pathlib
import pwd
import stat

import qlxe2e
from qlxe2e import expect, key_file
from test_qlxtest_files import (BUILDS, INI, KEY, SHADE, close_error_box, error_box, file_name_shown,
                                on_bar, save_hot_keys, save_settings)
from test_qlxtest_editor import open_save_as

NOBODY = pwd.getpwnam("nobody")
DAEMON = pwd.getpwnam("daemon")
ROOT = 0
KEY_SIZE = 10280


def shared_place(ctx, name, private_mode=0o700):
    """A sticky directory everyone may write (root's), and a private one
    the links point into."""
    work = ctx.tmp / name
    work.mkdir()
    os.chmod(work, 0o1777)
    private = ctx.tmp / (name + "-private")
    private.mkdir()
    os.chmod(private, private_mode)
    return work, private


def plant(link, target, owner):
    os.symlink(str(target), str(link))
    os.lchown(link, owner.pw_uid if owner else ROOT, owner.pw_gid if owner else ROOT)


def is_link_to(path, target):
    return os.path.islink(path) and os.readlink(path) == str(target)


def wait_menu(s, what):
    return s.wait_for(on_bar, what="the menu bar (%s)" % what)


def no_box(s, what):
    """The menu bar with no error box over it."""
    scr = wait_menu(s, what)
    expect(scr.attr(11, 40) != 0x40, "%s: an error box" % what, scr)


# ---- the hot key file at start-up -------------------------------------------------------


def test_another_users_dangling_key_file_link_creates_nothing_at_start_up(ctx):
    for program in BUILDS:
        work, private = shared_place(ctx, program)
        target = private / "nologin"
        plant(work / KEY, target, NOBODY)
        s = ctx.start(program, cwd=work)
        error_box(s, BUILDS[program]["open_error"], program)
        close_error_box(s)
        wait_menu(s, program)
        expect(os.listdir(private) == [], "%s: created through the link: %s" % (program, os.listdir(private)))
        expect(is_link_to(work / KEY, target), "%s: the link changed" % program)
        expect(sorted(os.listdir(work)) == [KEY], "%s: files %s" % (program, os.listdir(work)))
        s.close()

        # The user's own link is followed: the missing file is made there.
        os.lchown(work / KEY, ROOT, ROOT)
        s = ctx.start(program, cwd=work)
        no_box(s, program + ", the user's link")
        expect(target.read_bytes() == bytes(KEY_SIZE), "%s: the file the user's link names" % program)
        expect(is_link_to(work / KEY, target), "%s: the link stays" % program)
        s.close()


def test_an_unprivileged_user_does_not_follow_a_third_users_link(ctx):
    # The private directory is open to all here, so only the rule stops it.
    work, private = shared_place(ctx, "work", private_mode=0o777)
    target = private / "planted.key"
    plant(work / KEY, target, DAEMON)
    s = ctx.start("qlxtest", cwd=work, user="nobody")
    error_box(s, "Open hot key file Error!")
    close_error_box(s)
    wait_menu(s, "as nobody")
    save_hot_keys(s)
    error_box(s, "Write hot key file Error!")
    close_error_box(s)
    expect(os.listdir(private) == [], "created through the link: %s" % os.listdir(private))
    expect(sorted(os.listdir(work)) == [KEY], "files %s" % os.listdir(work))


# ---- a settings save --------------------------------------------------------------------


def test_another_users_dangling_settings_link_creates_nothing_at_a_save(ctx):
    for program in BUILDS:
        work, private = shared_place(ctx, program)
        (work / KEY).write_bytes(bytes(KEY_SIZE))
        target = private / "QLXTest.ini"
        plant(work / INI, target, NOBODY)
        s = ctx.start(program, cwd=work)
        wait_menu(s, program)
        save_settings(s)
        error_box(s, BUILDS[program]["write_ini_error"], program)
        close_error_box(s)
        expect(os.listdir(private) == [], "%s: created through the link: %s" % (program, os.listdir(private)))
        expect(is_link_to(work / INI, target), "%s: the link changed" % program)
        expect(sorted(os.listdir(work)) == sorted([KEY, INI]), "%s: files %s" % (program, os.listdir(work)))

        # The user's own link: the save goes through it.
        os.lchown(work / INI, ROOT, ROOT)
        save_settings(s)
        s.wait_for(lambda scr: scr.char(5, 20) == SHADE and target.exists(), what="the settings saved")
        expect(target.read_bytes().startswith(b"[ComSets]\r\nComPort=0\r\n"),
               "%s: the file the user's link names: %r" % (program, target.read_bytes()[:40]))
        expect(is_link_to(work / INI, target), "%s: the link stays" % program)


# ---- Save File as -----------------------------------------------------------------------


def test_save_file_as_over_another_users_dangling_link_creates_nothing(ctx):
    work, private = shared_place(ctx, "work")
    (work / KEY).write_bytes(bytes(KEY_SIZE))
    target = private / "new.key"
    plant(work / "NEW.KEY", target, NOBODY)
    s = ctx.start("qlxtest", cwd=work)
    wait_menu(s, "start")
    open_save_as(s)
    s.type("new.key")
    s.wait_text("NEW.KEY     ", row=7, col=22)
    s.keys("Enter")
    error_box(s, "Write hot key file Error!")
    close_error_box(s)
    s.wait_for(lambda scr: on_bar(scr) and file_name_shown(scr, KEY + " "), what="the old name kept")
    expect(os.listdir(private) == [], "created through the link: %s" % os.listdir(private))
    expect(is_link_to(work / "NEW.KEY", target), "the link changed")
    expect(sorted(os.listdir(work)) == sorted([KEY, "NEW.KEY"]), "files %s" % os.listdir(work))

    # The user's own link: followed, and the name becomes the current one.
    os.lchown(work / "NEW.KEY", ROOT, ROOT)
    open_save_as(s)
    s.type("new.key")
    s.wait_text("NEW.KEY     ", row=7, col=22)
    s.keys("Enter")
    s.wait_for(lambda scr: on_bar(scr) and file_name_shown(scr, "NEW.KEY "), what="NEW.KEY current")
    expect(target.read_bytes() == bytes(KEY_SIZE), "the file the user's link names")
    expect(is_link_to(work / "NEW.KEY", target), "the link stays")


# ---- the NAME~ backup of a refused file ------------------------------------------------


def test_the_backup_of_a_refused_file_is_the_name_itself(ctx):
    secret = b"root's secret, not a hot key file\n"
    work, private = shared_place(ctx, "work")

    # Another user's link to that user's file: not read at start-up, not
    # saved over, no backup.
    theirs = private / "secret"
    theirs.write_bytes(secret)
    os.chown(theirs, NOBODY.pw_uid, NOBODY.pw_gid)
    os.chmod(theirs, 0o600)
    plant(work / KEY, theirs, NOBODY)
    s = ctx.start("qlxtest", cwd=work)
    error_box(s, "Open hot key file Error!")
    close_error_box(s)
    wait_menu(s, "another user's link")
    save_hot_keys(s)
    error_box(s, "Write hot key file Error!")
    close_error_box(s)
    expect(sorted(os.listdir(work)) == [KEY], "files %s" % os.listdir(work))
    expect(theirs.read_bytes() == secret and os.listdir(private) == ["secret"], "the private side changed")
    s.close()
    os.unlink(work / KEY)

    # The user's link to the user's file that cannot be loaded: NAME~ is
    # the link itself, the new file a file of its own.
    mine = private / "mine"
    mine.write_bytes(secret)
    plant(work / KEY, mine, None)
    s = ctx.start("qlxtest", cwd=work)
    error_box(s, "Open hot key file Error!")
    close_error_box(s)
    wait_menu(s, "the user's link")
    save_hot_keys(s)
    s.wait_for(lambda scr: scr.char(2, 8) == SHADE and file_name_shown(scr, KEY), what="saved")
    no_box(s, "saved over the user's link")
    expect(is_link_to(work / (KEY + "~"), mine), "KEY~ is the link")
    expect(os.lstat(work / (KEY + "~")).st_uid == ROOT, "the link's owner")
    expect(stat.S_ISREG(os.lstat(work / KEY).st_mode) and (work / KEY).read_bytes() == bytes(KEY_SIZE),
           "KEY is the new file")
    expect(mine.read_bytes() == secret, "the file the link names is untouched")
    s.close()
    for name in (KEY, KEY + "~"):
        os.unlink(work / name)

    # A file of another user, mode 0640, that cannot be loaded: NAME~ is
    # that very file, and the new one has its owner and mode.
    old = key_file({})[:100]
    (work / KEY).write_bytes(old)
    os.chown(work / KEY, NOBODY.pw_uid, NOBODY.pw_gid)
    os.chmod(work / KEY, 0o640)
    before = os.stat(work / KEY)
    s = ctx.start("qlxtest", cwd=work)
    error_box(s, "Open hot key file Error!")
    close_error_box(s)
    wait_menu(s, "a short file")
    save_hot_keys(s)
    s.wait_for(lambda scr: scr.char(2, 8) == SHADE and file_name_shown(scr, KEY), what="saved")
    no_box(s, "saved over a short file")
    kept = os.lstat(work / (KEY + "~"))
    expect(kept.st_ino == before.st_ino and kept.st_nlink == 1, "KEY~ is the old file itself")
    expect((kept.st_uid, kept.st_gid, stat.S_IMODE(kept.st_mode)) == (NOBODY.pw_uid, NOBODY.pw_gid, 0o640),
           "KEY~ owner and mode: %d %d %o" % (kept.st_uid, kept.st_gid, stat.S_IMODE(kept.st_mode)))
    expect((work / (KEY + "~")).read_bytes() == old, "KEY~ holds the old bytes")
    new = os.lstat(work / KEY)
    expect((new.st_uid, stat.S_IMODE(new.st_mode)) == (NOBODY.pw_uid, 0o640), "the new file's owner and mode")
    expect((work / KEY).read_bytes() == bytes(KEY_SIZE), "KEY holds the table")
    expect(sorted(os.listdir(work)) == sorted([KEY, KEY + "~"]), "files %s" % os.listdir(work))


if __name__ == "__main__":
    qlxe2e.main()
