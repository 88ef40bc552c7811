"""What the make targets' steps show: scripts/logged keeps a step's output
in its log and shows one line, or, where the step fails, the log's last
lines and its name, with the step's exit code; scripts/run-tests shows
each failing test in full and ctest's summary, and no line of a test that
passed, all of them in its log, and names what the tests left behind.

usage: test_set_up_output.py"""

import os
import subprocess
import tempfile
import unittest

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def script(name, *arguments):
    return subprocess.run([os.path.join(SOURCE, "scripts", name), *arguments],
                          capture_output=True, text=True, timeout=60)


def read(path):
    with open(path) as f:
        return f.read()


class Logged(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="accrue-logged-")
        self.addCleanup(self.folder.cleanup)
        self.log = os.path.join(self.folder.name, "logs", "step.log")

    def test_a_step_that_succeeds_says_its_line_alone(self):
        step = "for i in $(seq 100); do echo line $i; done; echo to stderr >&2"
        result = script("logged", self.log, "--say", "building", "sh", "-c", step)
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, "building (log: %s)\n" % self.log, ""))
        self.assertEqual(read(self.log).splitlines()[-2:], ["line 100", "to stderr"])
        # Without a line to say, nothing at all.
        result = script("logged", self.log, "true")
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))

    def test_a_step_that_fails_shows_its_last_lines_and_names_its_log(self):
        step = "for i in $(seq 100); do echo line $i; done; exit 7"
        result = script("logged", self.log, "sh", "-c", step)
        self.assertEqual((result.returncode, result.stdout), (7, ""))
        shown = result.stderr.splitlines()
        self.assertIn("  line 100", shown)
        self.assertIn("  line 76", shown)
        self.assertNotIn("  line 75", shown)
        self.assertEqual(shown[-1], "the whole log: " + self.log)
        self.assertEqual(len(read(self.log).splitlines()), 100)

    def test_a_compilers_warning_is_shown(self):
        step = "echo compiling; echo 'a.cpp:3:5: warning: unused variable'; echo done"
        result = script("logged", self.log, "sh", "-c", step)
        self.assertEqual(result.returncode, 0)
        self.assertIn("a.cpp:3:5: warning: unused variable", result.stderr)
        self.assertNotIn("compiling", result.stderr)


class RunTests(unittest.TestCase):
    def test_only_failures_and_the_summary(self):
        with tempfile.TemporaryDirectory(prefix="accrue-run-tests-") as folder:
            with open(os.path.join(folder, "CTestTestfile.cmake"), "w") as f:
                f.write('add_test(quiet_pass "true")\n'
                        'add_test(loud_failure "sh" "-c" "echo what went wrong; exit 3")\n')
            log = os.path.join(folder, "test.log")
            result = script("run-tests", log, "--test-dir", folder)
            self.assertNotEqual(result.returncode, 0)
            self.assertNotIn("quiet_pass", result.stdout)
            self.assertIn("what went wrong", result.stdout)
            self.assertIn("50% tests passed, 1 tests failed out of 2", result.stdout)
            self.assertIn("loud_failure", result.stdout)
            self.assertIn("quiet_pass", read(log))

    def test_what_a_test_leaves_behind_fails_the_run_and_is_named(self):
        """Each test's home and TMPDIR are the run's own, and what is left
        in them is named; the run's own folders are gone after it."""
        with tempfile.TemporaryDirectory(prefix="accrue-run-tests-") as folder:
            with open(os.path.join(folder, "CTestTestfile.cmake"), "w") as f:
                f.write('add_test(tidy "sh" "-c" "touch $TMPDIR/gone && rm $TMPDIR/gone")\n'
                        'add_test(untidy "sh" "-c" "touch $HOME/.accrue-left; '
                        'mkdir $TMPDIR/cache; echo $HOME >%s/home")\n' % folder)
            result = script("run-tests", os.path.join(folder, "test.log"), "--test-dir", folder)
            self.assertNotEqual(result.returncode, 0)
            self.assertIn("100% tests passed", result.stdout)
            self.assertIn("left behind by the tests:\n  ~/.accrue-left\n  $TMPDIR/cache\n",
                          result.stdout)
            self.assertFalse(os.path.exists(read(os.path.join(folder, "home")).strip()))


if __name__ == "__main__":
    unittest.main()
