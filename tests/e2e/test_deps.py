"""scripts/deps.sh, the package check of play.sh and test.sh, with a stand-in sudo: it installs
through sudo only where the user may use it, asks for a password only at a terminal, and
otherwise prints the one apt-get line and stops."""

import os
import pty
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
MISSING = "vorteling-no-such-package"
LINE = "  apt-get install " + MISSING

# A sudo for each kind of user: "free" needs no password, "password" may use sudo after
# typing one, "denied" may not use it at all. Every call is logged, none runs anything.
FAKE_SUDO = """#!/bin/sh
echo "$*" >> "$SUDO_LOG"
case "$1" in
    -n) [ "$SUDO_KIND" = free ] ;;
    -v) [ "$SUDO_KIND" != denied ] ;;
    *) [ "$SUDO_KIND" != denied ] ;;
esac
"""


class DepsTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="vorteling-deps-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        # A PATH of its own: the tools the script needs, a user that is not root, and sudo
        # only where a case puts it.
        self.bin = os.path.join(self.dir, "bin")
        os.makedirs(self.bin)
        for tool in ("dpkg-query", "grep"):
            os.symlink(shutil.which(tool), os.path.join(self.bin, tool))
        self.write_tool("id", "#!/bin/sh\necho 1000\n")
        self.log = os.path.join(self.dir, "sudo.log")

    def write_tool(self, name, text):
        path = os.path.join(self.bin, name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, 0o755)

    def ensure(self, sudo, tty):
        if sudo:
            self.write_tool("sudo", FAKE_SUDO)
        env = {"PATH": self.bin, "SUDO_LOG": self.log, "SUDO_KIND": sudo or ""}
        script = '. "%s/scripts/deps.sh"; ensure_packages %s; echo ready' % (ROOT, MISSING)
        master = slave = None
        if tty:
            master, slave = pty.openpty()
        try:
            result = subprocess.run([shutil.which("bash"), "-c", script], env=env, capture_output=True,
                                    text=True, timeout=30, stdin=slave if tty else subprocess.DEVNULL)
        finally:
            for fd in (master, slave):
                if fd is not None:
                    os.close(fd)
        calls = []
        if os.path.exists(self.log):
            with open(self.log) as f:
                calls = f.read().splitlines()
        return result, calls

    def test_sudo_only_where_it_can_be_used(self):
        install = ["apt-get update -qq",
                   "DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends " + MISSING]
        # (sudo, stdin is a terminal, installs, the calls made to sudo)
        cases = [(None, False, False, []),
                 ("free", False, True, ["-n true"] + install),
                 ("password", False, False, ["-n true"]),
                 ("password", True, True, ["-n true", "-v"] + install),
                 ("denied", True, False, ["-n true", "-v"]),
                 ("denied", False, False, ["-n true"])]
        for sudo, tty, installs, expected in cases:
            with self.subTest(sudo=sudo, tty=tty):
                if os.path.exists(self.log):
                    os.remove(self.log)
                result, calls = self.ensure(sudo, tty)
                self.assertEqual(calls, expected)
                if installs:
                    self.assertEqual((result.returncode, result.stdout), (0, "ready\n"), result.stderr)
                else:
                    self.assertEqual(result.returncode, 1, result.stderr)
                    self.assertEqual(result.stdout, "")
                    self.assertIn(LINE + "\n", result.stderr)


if __name__ == "__main__":
    if len(sys.argv) > 1 and os.path.isdir(sys.argv[1]):
        sys.argv.pop(1)  # the game folder every end-to-end test is given; not needed here
    unittest.main(verbosity=2)
