"""The width check in a real xterm under a virtual X display: where the
terminal shows the Cyrillic letters and box drawing two columns wide (CJK
width) or is not in UTF-8 at all, the program gives the terminal back and
says in one line what to change; in a UTF-8 xterm of the usual width it
runs. Skipped where xterm or Xvfb is not installed."""

import os
import shlex
import shutil
import subprocess
import tempfile
import unittest

import tmuxterm

# How long the program may run in the xterm where it is meant to keep running.
RUN_SECONDS = 4


@unittest.skipUnless(shutil.which("xterm") and shutil.which("Xvfb"), "needs xterm and Xvfb")
class WidthCheckInXterm(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # -displayfd: the server picks a free display and writes its number.
        read, write = os.pipe()
        cls.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as numbers:
            cls.display = ":" + numbers.readline().strip()

    @classmethod
    def tearDownClass(cls):
        cls.server.terminate()
        cls.server.wait()

    def run_in_xterm(self, options, lang):
        """Runs the program in an 80 x 25 xterm, stopped after RUN_SECONDS;
        gives its exit code (124: still running then) and standard error."""
        folder = tempfile.mkdtemp(prefix="accrue-xterm-")
        self.addCleanup(shutil.rmtree, folder, True)
        program = shlex.quote(tmuxterm.PROGRAM)
        script = (f"timeout --foreground {RUN_SECONDS} {program} 2> {folder}/err; echo $? > {folder}/code")
        env = {"PATH": os.environ["PATH"], "DISPLAY": self.display, "LANG": lang,
               "HOME": folder}
        if "ASAN_OPTIONS" in os.environ:
            env["ASAN_OPTIONS"] = os.environ["ASAN_OPTIONS"] + ":detect_leaks=0"
        subprocess.run(["xterm", *options, "-geometry", "80x25", "-e", "sh", "-c", script],
                       env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=RUN_SECONDS + 20)
        with open(os.path.join(folder, "code")) as code, open(os.path.join(folder, "err")) as err:
            return int(code.read()), err.read()

    def test_terminals(self):
        cases = [
            ("UTF-8, usual widths", [], "C.UTF-8", 124),
            ("UTF-8, CJK widths", ["-cjk_width"], "C.UTF-8", 1),
            ("not UTF-8", [], "C", 1),
        ]
        for name, options, lang, expected in cases:
            with self.subTest(name):
                code, err = self.run_in_xterm(options, lang)
                self.assertEqual(code, expected, err)
                if expected == 1:
                    self.assertEqual(err.count("\n"), 1, err)
                    self.assertIn("UTF-8", err)
                    self.assertIn("широкие", err)
                else:
                    self.assertEqual(err, "")


if __name__ == "__main__":
    tmuxterm.main()
