#!/usr/bin/env python3
"""The set-up scripts against a fake machine: scripts/install-missing-packages
(with the real package list), scripts/run and scripts/test.

Nothing is installed or removed for real.  Each test builds a folder of
stand-ins and runs the scripts with PATH set to that folder alone:
dpkg-query answers from a file of missing packages (never installed, or
removed with only their configuration files left, as `apt-get remove`
leaves them), apt-get logs its calls and takes what it installed off that
file, sudo logs its call and runs the rest, id says the user's number, cmake
and ctest log their calls; bash and the few tools the scripts use are links
to the real ones.  A machine without sudo simply has no sudo in the folder.
"""
import os
import pty
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
BASH = shutil.which("bash")
PROMPT = b"[Y/n]"

STUBS = {
    "dpkg-query": r"""
declare -A gone=()
while read -r name state; do
  [ -z "$name" ] || gone[$name]=$state
done <"$FAKE_MISSING"
rc=0
for a in "$@"; do
  case $a in -*) continue ;; esac
  case ${gone[$a]:-} in
    '') printf '%s\tinstall ok installed\n' "$a" ;;
    config-files) printf '%s\tdeinstall ok config-files\n' "$a" ;;
    *) echo "dpkg-query: no packages found matching $a" >&2; rc=1 ;;
  esac
done
exit $rc
""",
    "apt-get": r"""
printf 'apt-get %s\n' "$*" >>"$FAKE_LOG"
[ "$1" = install ] || exit 0
case ${FAKE_APT:-} in fail) exit 100 ;; noop) exit 0 ;; esac
declare -A asked=()
for a in "$@"; do asked[$a]=1; done
kept=()
while read -r name state; do
  [ -z "$name" ] || [ -n "${asked[$name]:-}" ] || kept+=("$name $state")
done <"$FAKE_MISSING"
printf '%s\n' "${kept[@]}" >"$FAKE_MISSING"
""",
    "sudo": r"""
printf 'sudo %s\n' "$*" >>"$FAKE_LOG"
exec "$@"
""",
    "id": r"""
[ "$1" = -u ] && echo "$FAKE_UID"
""",
    "cmake": r"""
printf 'cmake %s\n' "$*" >>"$FAKE_LOG"
""",
    "ctest": r"""
printf 'ctest %s\n' "$*" >>"$FAKE_LOG"
""",
}
REAL_TOOLS = ["bash", "dirname", "nproc", "mktemp", "sleep"]

# The program scripts/run starts: says where it runs and on which wire, ends
# with 7, or with 128 + N on a signal N (a signal it ignored would never end
# it, and the test would fail on its time limit).
FAKE_QLXTEST = r"""
for s in INT:2 QUIT:3 HUP:1 TERM:15; do
  trap "echo got ${s%:*}; exit $((128 + ${s#*:}))" "${s%:*}"
done
echo "qlxtest in $PWD on $QLX_COM1 with: $*"
[ -t 0 ] && echo "input: terminal"
if [ "${FAKE_WAIT:-}" = 1 ]; then
  echo ready
  while :; do sleep 0.05; done
fi
exit 7
"""


class FakeMachine:
    """A folder of stand-ins and a copy of the scripts under a project top."""

    def __init__(self, missing=(), uid=0, sudo=False, apt=""):
        self.dir = tempfile.mkdtemp(prefix="qlx-setup-test.")
        self.bin = os.path.join(self.dir, "bin")
        self.top = os.path.join(self.dir, "top")
        os.makedirs(self.bin)
        for name, body in STUBS.items():
            if name == "sudo" and not sudo:
                continue
            self._script(os.path.join(self.bin, name), body)
        for tool in REAL_TOOLS:
            os.symlink(shutil.which(tool), os.path.join(self.bin, tool))
        os.makedirs(os.path.join(self.top, "scripts"))
        for name in ("run", "test", "install-missing-packages", "packages"):
            shutil.copy2(os.path.join(SOURCE, "scripts", name), os.path.join(self.top, "scripts", name))
        os.makedirs(os.path.join(self.top, "build", "bin"))
        self._script(os.path.join(self.top, "build", "bin", "qlxtest"), FAKE_QLXTEST)
        self.log_path = os.path.join(self.dir, "log")
        self.missing_path = os.path.join(self.dir, "missing")
        open(self.log_path, "w").close()
        with open(self.missing_path, "w") as f:
            for entry in missing:
                name, _, state = entry.partition(":")
                f.write("%s %s\n" % (name, state or "unknown"))
        self.env = {"PATH": self.bin, "HOME": self.dir, "TMPDIR": self.dir, "FAKE_LOG": self.log_path,
                    "FAKE_MISSING": self.missing_path, "FAKE_UID": str(uid), "FAKE_APT": apt}

    def _script(self, path, body):
        with open(path, "w") as f:
            f.write("#!%s\n%s" % (BASH, body))
        os.chmod(path, 0o755)

    def script(self, name):
        return os.path.join(self.top, "scripts", name)

    def calls(self, prefix=""):
        with open(self.log_path) as f:
            return [line.rstrip("\n") for line in f if line.startswith(prefix)]

    def still_missing(self):
        with open(self.missing_path) as f:
            return [line.split()[0] for line in f if line.strip()]

    def run(self, argv, extra_env=None, timeout=60):
        """Run without a terminal: (exit code, output)."""
        env = dict(self.env, **(extra_env or {}))
        p = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           env=env, timeout=timeout)
        return p.returncode, p.stdout.decode()

    def run_on_terminal(self, argv, answer, timeout=60):
        """Run on a pseudo-terminal, answering a question with `answer`:
        (exit code, output, whether it asked)."""
        pid, fd = pty.fork()
        if pid == 0:
            try:
                os.execve(argv[0], argv, self.env)
            finally:
                os._exit(127)
        out, asked = b"", False
        deadline = time.monotonic() + timeout
        try:
            while time.monotonic() < deadline:
                ready, _, _ = select.select([fd], [], [], 0.2)
                if not ready:
                    continue
                try:
                    chunk = os.read(fd, 4096)
                except OSError:  # EIO: the other side is closed
                    break
                if not chunk:
                    break
                out += chunk
                if not asked and PROMPT in out:
                    asked = True
                    os.write(fd, answer.encode() + b"\r")
            else:
                os.kill(pid, signal.SIGKILL)
                raise AssertionError("no end after %d s; output so far:\n%s" % (timeout, out.decode()))
        finally:
            os.close(fd)
        _, status = os.waitpid(pid, 0)
        return os.waitstatus_to_exitcode(status), out.decode().replace("\r\n", "\n"), asked

    def close(self):
        shutil.rmtree(self.dir, ignore_errors=True)


def install_line(output):
    """The packages of the `apt-get install ...` line printed, or None."""
    found = re.findall(r"^\s*apt-get install ([^\n]*)$", output, re.M)
    return found[-1].split() if found else None


class InstallMissingPackages(unittest.TestCase):
    def machine(self, **kwargs):
        m = FakeMachine(**kwargs)
        self.addCleanup(m.close)
        return m

    def step_packages(self, step):
        """What the real list holds for a step, read through the script on a
        machine that has none of them and no way to install."""
        m = self.machine(missing=self.all_packages(), uid=1000)
        rc, out = m.run([m.script("install-missing-packages"), step, "who"])
        self.assertEqual(rc, 2, out)
        return install_line(out)

    def all_packages(self):
        with open(os.path.join(SOURCE, "scripts", "packages")) as f:
            return [line.split()[0] for line in f if line.strip() and not line.startswith("#")]

    def test_each_step_needs_its_own_packages_and_those_before_it(self):
        run, test, bench, ci = (self.step_packages(s) for s in ("run", "test", "bench", "ci"))
        self.assertEqual(ci, self.all_packages(), "ci needs every package, in the list's order")
        self.assertLess(set(run), set(test))
        self.assertLess(set(test), set(bench))
        self.assertLess(set(bench), set(ci))
        for p in ("tio", "picocom"):
            self.assertNotIn(p, test, "the tests need no benchmark peer %s" % p)
            self.assertIn(p, bench)
        self.assertIn("python3-pyte", test, "the flood e2e keeps the program's terminal with pyte")
        self.assertEqual(run, [p for p in test if p in run], "one order for every step")
        for p in ("cmake", "ninja-build", "g++", "pkg-config", "libncurses-dev"):
            self.assertIn(p, run)
        for p in ("libgtest-dev", "libgmock-dev", "libbenchmark-dev", "libssl-dev", "python3", "tmux"):
            self.assertNotIn(p, run, "building and starting qlxtest needs no %s" % p)
            self.assertIn(p, test)
        self.assertIn("clang", ci)
        self.assertNotIn("clang", test)

    # step, missing (name[:config-files]), uid, sudo, answer on a terminal
    # (None: no terminal), apt-get stand-in, then: exit code, whether asked,
    # package manager calls, the install line printed (None: none), what is
    # still missing afterwards.
    CASES = [
        ("everything there: no package manager runs",
         "ci", [], 0, True, None, "", 0, False, [], None, []),
        ("only another step's packages are missing: nothing to do",
         "run", ["tmux:config-files", "clang"], 1000, True, "y", "", 0, False, [], None, ["tmux", "clang"]),
        ("root: apt-get update, then one install of what is missing, in list order",
         "test", ["tmux:config-files", "python3"], 0, False, None, "", 0, False,
         ["apt-get update", "apt-get install -y --no-install-recommends python3 tmux"], None, []),
        ("root on a terminal is not asked",
         "run", ["cmake"], 0, True, "n", "", 0, False,
         ["apt-get update", "apt-get install -y --no-install-recommends cmake"], None, []),
        ("sudo, and the user agrees",
         "test", ["tmux"], 1000, True, "y", "", 0, True,
         ["sudo apt-get update", "apt-get update",
          "sudo apt-get install -y --no-install-recommends tmux", "apt-get install -y --no-install-recommends tmux"],
         None, []),
        ("sudo, and the user agrees with Enter alone",
         "run", ["g++"], 1000, True, "", "", 0, True,
         ["sudo apt-get update", "apt-get update",
          "sudo apt-get install -y --no-install-recommends g++", "apt-get install -y --no-install-recommends g++"],
         None, []),
        ("sudo, and the user declines: the line to run, exit 2",
         "test", ["tmux", "libgtest-dev"], 1000, True, "n", "", 2, True, [], ["libgtest-dev", "tmux"],
         ["tmux", "libgtest-dev"]),
        ("sudo but no terminal: nobody is asked",
         "test", ["tmux"], 1000, True, None, "", 2, False, [], ["tmux"], ["tmux"]),
        ("neither root nor sudo, on a terminal: not asked",
         "ci", ["clang", "cmake"], 1000, False, "y", "", 2, False, [], ["cmake", "clang"], ["clang", "cmake"]),
        ("root, and the install fails: the line, exit 2",
         "run", ["libncurses-dev"], 0, False, None, "fail", 2, False,
         ["apt-get update", "apt-get install -y --no-install-recommends libncurses-dev"], ["libncurses-dev"],
         ["libncurses-dev"]),
        ("root, apt-get says yes but installs nothing: exit 2",
         "run", ["pkg-config"], 0, False, None, "noop", 2, False,
         ["apt-get update", "apt-get install -y --no-install-recommends pkg-config"], ["pkg-config"],
         ["pkg-config"]),
    ]

    def test_cases(self):
        for (what, step, missing, uid, sudo, answer, apt, want_rc, want_asked, want_calls, want_line,
             want_missing) in self.CASES:
            with self.subTest(what):
                m = self.machine(missing=missing, uid=uid, sudo=sudo, apt=apt)
                argv = [m.script("install-missing-packages"), step, "./scripts/x"]
                if answer is None:
                    rc, out = m.run(argv)
                    asked = PROMPT.decode() in out
                else:
                    rc, out, asked = m.run_on_terminal(argv, answer)
                self.assertEqual(rc, want_rc, out)
                self.assertEqual(asked, want_asked, out)
                self.assertEqual(m.calls(), want_calls, out)
                self.assertEqual(install_line(out), want_line, out)
                self.assertEqual(sorted(m.still_missing()), sorted(want_missing))
                if want_rc == 2:
                    self.assertIn("run ./scripts/x again", out)
                if want_calls == [] and want_rc == 0:
                    self.assertEqual(out, "", "silent when there is nothing to do")

    def test_unknown_step_and_malformed_list_are_refused(self):
        m = self.machine()
        rc, out = m.run([m.script("install-missing-packages"), "deploy"])
        self.assertEqual((rc, "unknown step 'deploy'" in out), (2, True), out)
        with open(m.script("packages"), "a") as f:
            f.write("tio  deploy\n")
        rc, out = m.run([m.script("install-missing-packages"), "run"])
        self.assertEqual(rc, 2, out)
        self.assertRegex(out, r"packages:\d+: expected 'PACKAGE STEP'")
        self.assertEqual(m.calls(), [])


class RunAndTestScripts(unittest.TestCase):
    def machine(self, **kwargs):
        m = FakeMachine(**kwargs)
        self.addCleanup(m.close)
        return m

    def test_a_missing_package_that_cannot_be_installed_stops_before_the_build(self):
        for script, package in (("run", "libncurses-dev"), ("test", "tmux")):
            with self.subTest(script):
                m = self.machine(missing=[package], uid=1000)
                rc, out = m.run([m.script(script)])
                self.assertEqual(rc, 2, out)
                self.assertEqual(install_line(out), [package], out)
                self.assertEqual(m.calls("cmake"), [], "no build was started")

    def test_run_builds_only_qlxtest_without_the_test_packages_then_names_its_folder(self):
        for what, cache in (("fresh clone", False), ("build folder there", True)):
            with self.subTest(what):
                m = self.machine(missing=["tmux", "libgtest-dev", "python3"], uid=1000)
                if cache:
                    open(os.path.join(m.top, "build", "CMakeCache.txt"), "w").close()
                rc, out = m.run([m.script("run"), "--some", "arg"])
                self.assertEqual(rc, 7, "the program's exit code: " + out)
                build = os.path.join(m.top, "build")
                configure = ["cmake -S %s -B %s -G Ninja -DQLX_TESTS=OFF -DQLX_BENCH=OFF" % (m.top, build)]
                self.assertEqual(m.calls("cmake"), ([] if cache else configure) +
                                 ["cmake --build %s -j %d --target qlxtest" % (build, len(os.sched_getaffinity(0)))])
                ran = re.search(r"qlxtest in (\S+) on (\S+) with: (.*)", out)
                self.assertIsNotNone(ran, out)
                folder, wire, args = ran.groups()
                self.assertEqual((wire, args), ("loop://", "--some arg"))
                self.assertTrue(os.path.isdir(folder))
                last = out.rstrip("\n").split("\n")[-1]
                self.assertEqual(last, "qlxtest ended; its working directory is kept: %s" % folder)

    def test_run_gives_the_program_the_terminal_as_its_input(self):
        m = self.machine()
        rc, out, _ = m.run_on_terminal([m.script("run")], "")
        self.assertEqual(rc, 7, out)
        self.assertIn("input: terminal", out)

    def test_run_passes_a_signal_on_to_the_program_and_still_names_the_folder(self):
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(sig.name):
                m = self.machine()
                env = dict(m.env, FAKE_WAIT="1")
                p = subprocess.Popen([m.script("run")], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, env=env)
                out = b""
                while b"ready" not in out:
                    chunk = p.stdout.read1(4096)
                    self.assertTrue(chunk, "the program did not start: " + out.decode())
                    out += chunk
                p.send_signal(sig)
                try:
                    rest, _ = p.communicate(timeout=30)
                except subprocess.TimeoutExpired:
                    p.kill()
                    self.fail("%s did not reach the program" % sig.name)
                out = (out + rest).decode()
                self.assertEqual(p.returncode, 128 + sig, out)
                self.assertIn("got %s" % sig.name[3:], out)
                self.assertRegex(out, r"qlxtest ended; its working directory is kept: \S+\n$")

    def test_test_turns_the_tests_on_in_any_build_folder_and_runs_ctest(self):
        m = self.machine()
        open(os.path.join(m.top, "build", "CMakeCache.txt"), "w").close()
        rc, out = m.run([m.script("test")])
        self.assertEqual(rc, 0, out)
        calls = m.calls()
        self.assertEqual(len(calls), 3, calls)
        self.assertTrue(calls[0].startswith("cmake -S . -B build -G Ninja") and "-DQLX_TESTS=ON" in calls[0]
                        and "-DQLX_BENCH=ON" in calls[0], calls)
        self.assertEqual(calls[1].split()[:3], ["cmake", "--build", "build"])
        self.assertEqual(calls[2].split()[0], "ctest")


if __name__ == "__main__":
    unittest.main()
