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
import random
import subprocess
import sys
import unittest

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


def digits(rng, least, most):
    text = str(rng.randint(1, 9)) if least > 0 else ""
    more = rng.randint(max(0, least - 1), most)
    return text + "".join(rng.choice("0123456789") for _ in range(more))


def operand(rng, rate):
    """An amount or rate token in one of the forms the reader takes."""
    form = rng.randrange(10)
    sign = rng.choice(["", "", "", "+", "-"]) if rate or rng.randrange(4) == 0 else ""
    if form == 0:
        body = digits(rng, 1, 3)
    elif form == 1:
        body = digits(rng, 1, 4) + "." + digits(rng, 0, 4)
    elif form == 2:
        body = "." + str(rng.randint(1, 9)) + digits(rng, 0, 3)
    elif form == 3:
        body = digits(rng, 1, 2) + "."
    elif form == 4:  # halves at the second decimal and beyond
        body = digits(rng, 1, 3) + "." + digits(rng, 0, 2).ljust(2, "0") + "5"
    elif form == 5:
        body = digits(rng, 1, 2) + "." + digits(rng, 1, 2) + rng.choice("Ee") + \
            rng.choice(["", "+", "-"]) + str(rng.randint(0, 30))
    elif form == 6:  # the exponent in hexadecimal
        body = digits(rng, 1, 2) + "E$" + rng.choice("0123456789abcdefABCDEF")
    elif form == 7:  # many digits, beyond what 64 bits hold
        body = digits(rng, 10, 30) + "." + digits(rng, 5, 25)
    elif form == 8:
        body = "0.0" + digits(rng, 1, 6)
    else:
        body = digits(rng, 1, 6) + "." + digits(rng, 1, 2)
    if rate and form in (0, 9):
        body = str(rng.randint(0, 40)) + "." + digits(rng, 0, 3)
    return sign + body


def count_token(rng):
    form = rng.randrange(8)
    if form == 0:
        hexadecimal = "0123456789abcdefABCDEF"
        return "$" + "".join(rng.choice(hexadecimal) for _ in range(rng.randint(1, 3)))
    if form == 1:
        return rng.choice(["-", "+", ""]) + str(rng.randint(0, 5))
    if form == 2:
        return str(rng.randint(1000, 20000))
    return str(rng.randint(0, 300))


def separator(rng):
    return rng.choice([" ", " ", "\t", "  ", "\n", "\r\n", " \r\n", "\r\n\r\n"])


def random_answers():
    """Triples that neither overflow nor end the run, as Linux's bits say,
    and the whole input with its closing zero."""
    rng = random.Random(SEED)
    candidates = []
    while len(candidates) < TRIPLES * 3 // 2:
        amount = operand(rng, False)
        if amount.lstrip("+-").strip("0.") == "":
            continue
        candidates.append((amount, operand(rng, True), count_token(rng)))
    bits = run_linux("accrual_bits", "".join(" ".join(t) + "\n" for t in candidates).encode())
    lines = bits.stdout.decode().splitlines()[1:]
    kept = [t for t, line in zip(candidates, lines)
            if not line.startswith("overflow") and line != "rejected" and
            int(line[:4], 16) & 0x7FFF != 0][:TRIPLES]
    text = "".join(a + separator(rng) + r + separator(rng) + c + rng.choice(["\n", "\r\n"])
                   for a, r, c in kept)
    return kept, (text + "0\r\n").encode()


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
        linux, windows = run_linux("accrue", answers), run_windows("accrue", answers)
        self.assertEqual((windows.returncode, windows.stderr), (0, b""))
        self.assertEqual((linux.returncode, linux.stderr), (0, b""))
        linux_lines, windows_lines = linux.stdout.splitlines(True), windows.stdout.splitlines(True)
        self.assertEqual(len(windows_lines), TRIPLES)
        for triple, expected, got in zip(kept, linux_lines, windows_lines):
            self.assertEqual(got, expected, triple)
        self.assertEqual(windows.stdout, linux.stdout)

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
