"""The Windows build's batch mode and arithmetic under Wine, held against the
Linux build's, line for line: thousands of random triples in one run (the
results, and the bits of every accrued amount), then each error case in a
run of its own (exit code, results and messages, byte for byte). Line ends
in the input are LF, CR LF or a mix; the results are LF on both.

usage: test_windows_batch.py RUN_WINE WINE_PREFIX WINDOWS_BUILD LINUX_BUILD

Each build holds accrue (accrue.exe) and accrual_bits (accrual_bits.exe,
in the Windows tree's windows/ folder).
"""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import random_triples  # noqa: E402

RUN_WINE = WINE_PREFIX = WINDOWS_BUILD = LINUX_BUILD = None

SEED = 20261225
TRIPLES = 4000


def arguments(program):
    return ["--batch"] if program == "accrue" else []


def run_linux(program, data):
    return subprocess.run([os.path.join(LINUX_BUILD, program)] + arguments(program),
                          input=data, capture_output=True, timeout=120)


def run_windows(program, data, given=None, lang=None):
    """Runs a Windows program under Wine; with the arguments given in
    place of its own, and under the locale lang, where given."""
    path = os.path.join(WINDOWS_BUILD, "accrue.exe" if program == "accrue" else
                        os.path.join("windows", program + ".exe"))
    environment = dict(os.environ)
    if lang:
        for name in ("LC_ALL", "LC_MESSAGES"):
            environment.pop(name, None)
        environment["LANG"] = lang
    return subprocess.run([RUN_WINE, WINE_PREFIX, path] +
                          (arguments(program) if given is None else given),
                          input=data, capture_output=True, timeout=300, env=environment)


def random_answers():
    return random_triples.random_answers(SEED, TRIPLES,
                                         lambda data: run_linux("accrual_bits", data).stdout)


# Each ends the run on its own: (what, answers).
ERROR_CASES = [
    ("a rejected amount", b"10 0.5 100\r\n12abc 1 1\r\n"),
    ("a rejected rate", b"10 0.5 100\n5 1.2.3 7\n"),
    ("a rejected count", b"10 0.5 2147483648\n"),
    ("nine hexadecimal digits", b"10 0.5 $123456789\n"),
    ("an exponent out of range", b"1E5000 1 1\n"),
    ("a bare sign", b"- 1 1\n"),
    ("a token cut at 64 characters", b"1" * 70 + b" 1 1\n"),
    ("the end within a triple", b"10 0.5\r\n"),
    ("the end after an amount", b"10"),
    ("an overflow", b"1E300 1E300 100\r\n"),
    ("an overflow after many steps", b"1E4000 50 100000\n"),
    ("no input", b""),
    ("only blanks and line ends", b" \r\n\t\n\r\n"),
    ("Ctrl-Z taken as a blank, not the end", b"10 0.5 100\x1a\r\n5 5 5\r\n0\r\n"),
    ("a zero amount first", b"0\r\n1 1 1\r\n"),
    ("control characters in a rejected token", b"1\x7f2 1 1\n"),
    ("Cyrillic in a rejected token", "12руб 1 1\n".encode()),
]


class WindowsBatch(unittest.TestCase):
    def test_thousands_of_triples_give_linuxs_results_and_bits(self):
        kept, answers = random_answers()
        self.assertEqual(len(kept), TRIPLES)
        random_triples.assert_same_results(self, kept, run_linux("accrue", answers),
                                           run_windows("accrue", answers))

        triples = "".join(" ".join(t) + "\n" for t in kept).encode()
        linux_bits = run_linux("accrual_bits", triples).stdout.decode().splitlines()
        windows_bits = run_windows("accrual_bits", triples).stdout.decode().splitlines()
        # The x87 with its 64-bit significand, on both.
        self.assertEqual(windows_bits[0], "x87 precision 3")
        self.assertEqual(linux_bits[0], "x87 precision 3")
        self.assertEqual(len(windows_bits), TRIPLES + 1)
        for triple, expected, got in zip(kept, linux_bits[1:], windows_bits[1:]):
            self.assertEqual(got, expected, triple)
        print("%d triples: results and bits alike" % TRIPLES)

    def test_error_cases_end_as_on_linux(self):
        for what, answers in ERROR_CASES:
            with self.subTest(what):
                linux, windows = run_linux("accrue", answers), run_windows("accrue", answers)
                self.assertEqual((windows.returncode, windows.stdout, windows.stderr),
                                 (linux.returncode, linux.stdout, linux.stderr))
        codes = sorted({run_linux("accrue", answers).returncode for _, answers in ERROR_CASES})
        self.assertEqual(codes, [0, 1, 205])
        print("%d error cases alike" % len(ERROR_CASES))

    def test_the_console_it_wants_is_asked_for_in_the_locales_language(self):
        # Wine gives the program the environment's LANG.
        for lang, message in [
            ("en_US.UTF-8", "accrue: needs a console: standard input and output must be a "
                            "Windows console"),
            ("ru_RU.UTF-8", "accrue: нужна консоль: стандартный ввод и вывод должны быть "
                            "консолью Windows"),
            ("C.UTF-8", "accrue: needs a console: standard input and output must be a "
                        "Windows console"),
        ]:
            with self.subTest(lang=lang):
                result = run_windows("accrue", b"", given=[], lang=lang)
                self.assertEqual((result.returncode, result.stdout), (1, b""))
                self.assertEqual(result.stderr.decode(), message + "\n")


if __name__ == "__main__":
    RUN_WINE, WINE_PREFIX, WINDOWS_BUILD, LINUX_BUILD = (os.path.abspath(a) for a in sys.argv[1:5])
    del sys.argv[1:5]
    unittest.main()
