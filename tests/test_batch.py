"""The built program's batch mode through pipes: the example from the
usage, the exit codes a script sees, and the speed of a long answer file."""

import os
import subprocess
import time
import unittest

import tmuxterm


def run(answers):
    return subprocess.run([tmuxterm.PROGRAM, "--batch"], input=answers, capture_output=True,
                          timeout=30)


class BatchMode(unittest.TestCase):
    def test_the_usage_example(self):
        result = run(b"10 0.5 100\n0\n")
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"16.47\n", b""))

    def test_exit_codes(self):
        cases = [(b"1 1 1\nx\n", 1, b"1.01\n"), (b"1 1\n", 1, b""),
                 (b"1E300 1E300 100\n", 205, b"")]
        for answers, code, out in cases:
            with self.subTest(answers=answers):
                result = run(answers)
                self.assertEqual((result.returncode, result.stdout), (code, out))
                self.assertEqual(result.stderr.count(b"\n"), 1, result.stderr)
        self.assertIn(b"Runtime error 205 at 0000:0010.", run(cases[2][0]).stderr)

    def test_a_hundred_thousand_lines_well_under_a_second(self):
        answers = b"".join(b"%d.%02d 0.5 %d\n" % (i % 1000 + 1, i % 100, i % 50)
                           for i in range(100000)) + b"0\n"
        started = time.monotonic()
        result = run(answers)
        elapsed = time.monotonic() - started
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout.count(b"\n"), 100000)
        print("100000 lines in %.3f s" % elapsed)
        # The bound is the program's own; under an instruction-set emulator
        # (ACCRUE_EMULATED) only the lines are checked.
        if not os.environ.get("ACCRUE_EMULATED"):
            self.assertLess(elapsed, 1.0)


if __name__ == "__main__":
    tmuxterm.main()
