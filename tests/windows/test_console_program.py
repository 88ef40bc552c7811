"""The shipped accrue.exe in Wine's console window (wineconsole) on a virtual
X display, keys typed by xdotool, and what the console holds read back: the
character and the attribute of every cell, the cursor, the modes, the code
pages and the title (console_reader, which reads them with
ReadConsoleOutputW and the console's other calls).

The clock is fixed for the program (faketime, at 10:20:30 UTC; its own
clock for pauses runs), so that its random choices are those of the
headless console seeded at that time (the Linux build's screen_dump), and
every screen it waits on is held against the headless one cell for cell:
after the opening, a pass of 10, 0.5 and 100, an error line, and each
ending (the zero amount, an overflow's run-time error, Ctrl-C). Every
screen the console showed during the opening is one the program presented,
in order, with the working area seen part-way open.

Most runs are hosted: console_reader starts the program in its console
and reports it at each change, then types a shell's prompt where the
cursor stands once the program has ended. In a console of the program's
own (wineconsole starting accrue.exe itself), console_reader attaches to
the console from outside.

usage: test_console_program.py RUN_WINE WINE_PREFIX ACCRUE_EXE CONSOLE_READER SCREEN_DUMP

WINE_PREFIX is a prefix of the test's own, its server stopped before and
after, so that it starts on this test's display (see test_wineconsole.py).
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_wineconsole import Failure, start_display, stop_wine_server  # noqa: E402

RUN_WINE = WINE_PREFIX = ACCRUE_EXE = CONSOLE_READER = SCREEN_DUMP = None

COLUMNS, ROWS = 80, 25
SCREEN_BYTES = COLUMNS * ROWS * 2
CLOCK = "10:20:30"
START_SECONDS = 90  # from the start of wineconsole to the opening complete
STEP_SECONDS = 20  # from a key to the screen it leads to
PASS = "10\r0.5\r100\r"
TITLE = "accrue under test"

# The glyphs of the text mode's codes below 0x20 and 0x7F; the others are
# code page 866's.
SYMBOLS = (" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼")


def glyph_of(code):
    if code < 0x20:
        return SYMBOLS[code]
    if code == 0x7F:
        return "⌂"
    return bytes([code]).decode("cp866")


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Expected:
    """A headless screen: the cells (code, attribute) and the cursor."""

    def __init__(self, dump):
        self.cells = dump[:SCREEN_BYTES]
        self.cursor = tuple(dump[SCREEN_BYTES:SCREEN_BYTES + 3])

    def cell(self, column, row):
        index = 2 * (row * COLUMNS + column)
        return glyph_of(self.cells[index]), self.cells[index + 1]

    def text(self, row):
        return "".join(self.cell(column, row)[0] for column in range(COLUMNS))


def headless(keys, *options):
    """The headless screens for keys typed from the start: (every frame
    presented, the last screen, how it ended)."""
    out = subprocess.run([SCREEN_DUMP, CLOCK, keys] + list(options), capture_output=True,
                         check=True, timeout=60)
    size = SCREEN_BYTES + 3
    screens = [Expected(out.stdout[i:i + size]) for i in range(0, len(out.stdout), size)]
    return screens[:-1], screens[-1], out.stderr.decode().strip()


class Screen:
    """One screen line of the report: the window, the cursor and the cells
    of the buffer down to the window's bottom."""

    def __init__(self, words):
        self.ms = int(words[1])
        self.left, self.top, self.right, self.bottom, x, y = map(int, words[2:8])
        self.cursor_at = (x, y)
        data = bytes.fromhex(words[8]) if len(words) > 8 else b""
        self.width = self.right + 1
        self.units = [int.from_bytes(data[i:i + 2], "big") for i in range(0, len(data), 4)]
        self.attrs = [int.from_bytes(data[i + 2:i + 4], "big") for i in range(0, len(data), 4)]

    def cell(self, column, row):
        index = row * self.width + column
        return chr(self.units[index]), self.attrs[index]

    def text(self, row, columns=COLUMNS):
        return "".join(self.cell(column, row)[0] for column in range(min(columns, self.width)))

    def rows(self):
        return len(self.units) // self.width if self.width else 0


def differences(screen, expected, top=0):
    """The cells of the picture at row top of the buffer unlike the
    expected screen's, described (at most a few)."""
    if screen.width < COLUMNS or screen.rows() < top + ROWS:
        return ["the console's buffer holds %d x %d cells" % (screen.width, screen.rows())]
    unlike = []
    for row in range(ROWS):
        for column in range(COLUMNS):
            got, wanted = screen.cell(column, top + row), expected.cell(column, row)
            if got != wanted:
                unlike.append("cell (%d, %d): %r in %02x, expected %r in %02x" %
                              (column + 1, row + 1, got[0], got[1], wanted[0], wanted[1]))
    if unlike:
        unlike = unlike[:8] + ["row %d holds %r" % (r + 1, screen.text(top + r)) for r in range(ROWS)
                               if screen.text(top + r) != expected.text(r)][:6]
    return unlike


def same_cells(screen, expected, top=0):
    return not differences(screen, expected, top)


class State:
    def __init__(self, words):
        self.ms = int(words[1])
        self.modes = tuple(words[2:6])  # input and output modes, code pages
        self.cursor = (int(words[6]), int(words[7]))
        title = words[8] if len(words) > 8 else ""
        self.title = "".join(chr(int(title[i:i + 4], 16)) for i in range(0, len(title), 4))

    def given_back(self):
        return self.modes, self.cursor, self.title


class Run:
    """accrue.exe in wineconsole, hosted by console_reader, or alone."""

    def __init__(self, test, name, arguments=(), hosted=True, lang="en_US.UTF-8"):
        self.test, self.name = test, name
        self.report_path = os.path.join(test.folder, name + ".report")
        # Wine's user interface is in the language of LC_ALL (which Wine
        # reads without the locale installed here).
        self.env = dict(os.environ, DISPLAY=test.display, TZ="UTC", LC_ALL=lang,
                        FAKETIME_DONT_FAKE_MONOTONIC="1")
        for variable in ("LANG", "LC_MESSAGES"):
            self.env.pop(variable, None)
        # Wine's server is started first, on the real clock: faketime would
        # otherwise wait for the server it started, which outlives the run.
        subprocess.run([RUN_WINE, WINE_PREFIX, "cmd", "/c", "exit"], env=self.env,
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        program = [windows_path(ACCRUE_EXE)] + list(arguments)
        if hosted:
            program = [CONSOLE_READER, "host", windows_path(self.report_path)] + program
        self.process = subprocess.Popen(
            ["faketime", "-f", "2026-12-22 " + CLOCK, RUN_WINE, WINE_PREFIX, "wineconsole"] +
            program, env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        test.addCleanup(self.stop)
        self.window = None

    def stop(self):
        """Where it is still running, it and every Windows program of the
        prefix are ended: a run that failed leaves nothing for the next."""
        if self.process.poll() is None:
            stop_wine_server(RUN_WINE, WINE_PREFIX)
            self.process.kill()
            self.process.wait()

    def lines(self):
        try:
            with open(self.report_path, encoding="ascii") as report:
                return [line.split() for line in report.read().split("\n")[:-1]]
        except FileNotFoundError:
            return []

    def screens(self):
        return [Screen(words) for words in self.lines() if words[0] == "screen"]

    def states(self):
        return [State(words) for words in self.lines() if words[0] == "state"]

    def exit_code(self):
        codes = [int(words[2]) for words in self.lines() if words[0] == "exit"]
        return codes[0] if codes else None

    def wait_for(self, expected, seconds, top=0):
        """The screen, once it holds the expected cells with the cursor where
        expected."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            screens = self.screens()
            if screens and same_cells(screens[-1], expected, top) and \
                    screens[-1].cursor_at == (expected.cursor[0], top + expected.cursor[1]):
                return screens[-1]
            if self.process.poll() is not None and screens:
                break
            time.sleep(0.1)
        screens = self.screens()
        self.fail_with("the expected screen never came:\n%s" % (
            "\n".join(differences(screens[-1], expected, top) or
                      ["the cursor at %s, expected %s" % (screens[-1].cursor_at, expected.cursor)])
            if screens else "nothing reported"))

    def fail_with(self, message):
        self.test.fail("%s: %s" % (self.name, message))

    def find_window(self):
        if self.window is None:
            deadline = time.monotonic() + 30
            while self.window is None and time.monotonic() < deadline:
                found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class",
                                        "conhost"],
                                       env=self.env, capture_output=True, text=True, timeout=30)
                windows = found.stdout.split()
                if windows:
                    self.window = windows[-1]
                else:
                    time.sleep(0.2)
            if self.window is None:
                raise Failure("no console window on the display")
        subprocess.run(["xdotool", "windowfocus", self.window], env=self.env, timeout=30)
        return self.window

    def type(self, text="", key=None):
        self.find_window()
        for part in text.split("\r"):
            if part.startswith("-"):  # which xdotool would take for an option
                subprocess.run(["xdotool", "key", "minus"], env=self.env, timeout=30)
                text, part = text[1:], part[1:]
            if part:
                subprocess.run(["xdotool", "type", "--delay", "60", part], env=self.env,
                               timeout=60)
            text = text[len(part):]
            if text.startswith("\r"):
                subprocess.run(["xdotool", "key", "Return"], env=self.env, timeout=30)
                text = text[1:]
        if key:
            subprocess.run(["xdotool", "key", key], env=self.env, timeout=30)

    def attach(self, *size):
        """The console of the program, read from outside: (state, screen)."""
        report = os.path.join(self.test.folder, self.name + ".attached")
        if os.path.exists(report):
            os.remove(report)
        subprocess.run([RUN_WINE, WINE_PREFIX, CONSOLE_READER, "attach", "accrue.exe",
                        windows_path(report)] + [str(n) for n in size], env=self.env,
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        try:
            with open(report, encoding="ascii") as lines:
                words = [line.split() for line in lines.read().split("\n")[:-1]]
        except FileNotFoundError:
            return None, None
        states = [State(w) for w in words if w[0] == "state"]
        screens = [Screen(w) for w in words if w[0] == "screen"]
        return (states[-1] if states else None), (screens[-1] if screens else None)

    def end(self, seconds=30):
        try:
            return self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            self.stop()
            raise Failure("%s did not end" % self.name)



def open_row(screen, row, top=0):
    """Whether the working area's columns (2 to 68) of a row are open:
    blanks in light grey on black."""
    return all(screen.cell(column, top + row) == (" ", 0x07) for column in range(1, 68))


class ConsoleProgram(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="console-program-")
        cls.xvfb, cls.display = start_display()
        stop_wine_server(RUN_WINE, WINE_PREFIX)

    @classmethod
    def tearDownClass(cls):
        stop_wine_server(RUN_WINE, WINE_PREFIX)
        cls.xvfb.terminate()
        cls.xvfb.wait()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def run_program(self, name, arguments=(), hosted=True, lang="en_US.UTF-8"):
        return Run(self, name, arguments, hosted, lang)

    def assert_given_back(self, run):
        states = run.states()
        self.assertEqual(states[-1].given_back(), states[0].given_back())

    def test_the_opening_a_pass_an_error_and_the_zero_amount(self):
        frames, opening, ending = headless("", "--frames")
        self.assertEqual(ending, "waiting")
        run = self.run_program("dialogue")
        shown = run.wait_for(opening, START_SECONDS)
        # Quick Edit off while the program runs: a click starts no selection
        # that would hold its writes.
        input_mode = int(run.states()[-1].modes[0], 16)
        self.assertEqual(input_mode & 0xC0, 0x80, "input mode %x" % input_mode)
        self.assertTrue(int(run.states()[0].modes[0], 16) & 0x40, "Quick Edit off at the start")

        # The opening as it was shown: the screens that the program presented
        # come in the order presented, the working area seen part-way open
        # among them, over the opening's pauses. (A resize redraws the
        # screen between them too.)
        seen = [s for s in run.screens() if s.ms <= shown.ms]
        matched, part_open, first = -1, False, None
        for screen in seen:
            later = [i for i in range(len(frames)) if same_cells(screen, frames[i])]
            if not later:
                continue
            self.assertGreaterEqual(later[-1], matched, "a screen at %d ms out of order" %
                                    screen.ms)
            matched = max(i for i in later if i >= matched)
            first = first or screen
            part_open = part_open or (open_row(screen, 1) and not open_row(screen, 23))
        self.assertTrue(part_open, "the working area never seen part-way open")
        self.assertGreater(shown.ms - first.ms, 2000, "the opening took no time")

        _, after_pass, _ = headless(PASS)
        run.type(PASS)
        screen = run.wait_for(after_pass, STEP_SECONDS)
        self.assertIn(" Итоговая сумма: 16.47 ", screen.text(4))

        _, after_error, _ = headless(PASS + "x1\r")
        run.type("x1\r")
        screen = run.wait_for(after_error, STEP_SECONDS)
        self.assertIn("Неверный формат вводимого числа. Попробуйте еще раз:", screen.text(7))

        # The zero amount: the bottom row cleared, and the shell goes on at
        # its start, the picture standing above.
        _, at_zero, ending = headless(PASS + "x1\r0\r")
        self.assertEqual(ending, "exit 0")
        run.type("0\r")
        self.assertEqual(run.end(), 0)
        self.assertEqual(run.exit_code(), 0)
        lines = run.lines()
        exit_at = [i for i, w in enumerate(lines) if w[0] == "exit"][0]
        before_prompt = [Screen(w) for w in lines[:exit_at] if w[0] == "screen"][-1]
        self.assertEqual(differences(before_prompt, at_zero), [])
        self.assertEqual(before_prompt.cursor_at, (0, ROWS - 1))
        prompt = run.screens()[-1]
        self.assertEqual(prompt.text(ROWS - 1).rstrip(), "C:\\>")
        self.assertEqual((prompt.top, prompt.bottom), (0, ROWS - 1))
        for row in range(ROWS - 1):
            self.assertEqual(prompt.text(row), at_zero.text(row))
        self.assert_given_back(run)

    def assert_ends_below_the_picture(self, run, keys, code, *options):
        """The ending: the program's last screen stands, and the shell goes
        on at the start of the row below it."""
        _, last, ending = headless(keys, *options)
        self.assertEqual(ending, "exit %d" % code)
        self.assertEqual(run.end(), code)
        self.assertEqual(run.exit_code(), code)
        prompt = run.screens()[-1]
        self.assertEqual(differences(prompt, last), [])
        self.assertEqual(prompt.text(ROWS).rstrip(), "C:\\>")
        self.assertEqual(prompt.bottom, ROWS)
        self.assert_given_back(run)
        return last

    def test_ctrl_c_at_a_prompt_ends_with_255(self):
        _, opening, _ = headless("")
        run = self.run_program("break")
        run.wait_for(opening, START_SECONDS)
        run.type("-1.5")
        run.type("", "ctrl+c")
        last = self.assert_ends_below_the_picture(run, "-1.5", 255, "--break")
        self.assertIn("Исходная величина: -1.5^C", last.text(1))

    def test_an_overflow_ends_with_205(self):
        _, opening, _ = headless("")
        run = self.run_program("overflow")
        run.wait_for(opening, START_SECONDS)
        keys = "1E4000\r50\r100000\r"
        run.type(keys)
        last = self.assert_ends_below_the_picture(run, keys, 205)
        self.assertIn("Runtime error 205 at", last.text(4))

    def test_a_long_accrual_shows_its_progress_in_the_title_then_the_title_found(self):
        _, opening, _ = headless("")
        run = self.run_program("long-accrual")
        run.wait_for(opening, START_SECONDS)
        found = run.states()[-1].title
        keys = "1\r0.0000001\r500000000\r"
        _, after, _ = headless(keys)
        run.type(keys)
        run.wait_for(after, 60)
        titles = [state.title for state in run.states()]
        progress = [title for title in titles if title.startswith("accrue: ")]
        self.assertTrue(progress, "no progress in the title: %s" % titles)
        self.assertRegex(progress[0], r"^accrue: \d+ % · \d+ s$")
        self.assertEqual(run.states()[-1].title, found)
        run.type("0\r")
        self.assertEqual(run.end(), 0)
        self.assert_given_back(run)

    def test_a_window_80_by_20_shows_the_notice_until_it_is_25_high(self):
        _, opening, _ = headless("")
        run = self.run_program("small-window")
        run.wait_for(opening, START_SECONDS)
        run.attach(80, 20)
        deadline = time.monotonic() + STEP_SECONDS
        while time.monotonic() < deadline:
            screen = run.screens()[-1]
            if screen.bottom == 19 and "80 × 25" in " ".join(screen.text(r) for r in range(20)):
                break
            time.sleep(0.1)
        self.assertEqual(screen.bottom, 19)
        notice = [screen.text(row).rstrip() for row in range(20)]
        self.assertIn("80 × 25", " ".join(notice))
        # The notice alone: nothing of the screen is left.
        self.assertTrue(all(screen.cell(c, r)[0] != opening.cell(0, 0)[0]
                            for r in range(20) for c in range(COLUMNS)))
        run.type("5")
        run.attach(80, 25)
        _, after, _ = headless("5")
        run.wait_for(after, STEP_SECONDS)
        run.type("", "ctrl+c")
        self.assertEqual(run.end(), 255)

    def test_in_a_window_of_its_own_it_waits_for_a_key_before_the_window_closes(self):
        run = self.run_program("own-window", hosted=False)
        # The console is the program's alone when it starts: nothing attaches
        # before the opening is under way.
        time.sleep(3)
        keys = "1E4000\r50\r100000\r"
        run.type(keys)
        _, last, _ = headless(keys)
        deadline = time.monotonic() + START_SECONDS
        while time.monotonic() < deadline:
            state, screen = run.attach()
            if screen and screen.bottom >= ROWS and "key" in screen.text(ROWS):
                break
            self.assertIsNone(run.process.poll(), "the window closed")
            time.sleep(0.5)
        self.assertEqual(differences(screen, last), [])
        self.assertEqual(screen.text(ROWS).rstrip(), "accrue: press a key to close the window")
        time.sleep(1)
        self.assertIsNone(run.process.poll(), "the window closed without a key")
        run.type("", "space")
        self.assertEqual(run.end(), 205)

    def test_in_a_window_of_its_own_the_zero_amount_closes_it_at_once(self):
        run = self.run_program("own-window-zero", hosted=False)
        time.sleep(3)
        run.type("0\r")
        self.assertEqual(run.end(START_SECONDS), 0)

    # Without the screen: what a Windows user with Russian for the language
    # of Windows reads in the console, whole characters each.
    def test_a_russian_windows_gets_the_help_in_russian(self):
        run = self.run_program("help-russian", ["--help"], lang="ru_RU.UTF-8")
        self.assertEqual(run.end(), 0)
        screen = run.screens()[-1]
        texts = [screen.text(row).rstrip() for row in range(screen.rows())]
        self.assertEqual(texts[0], "Использование: accrue [--batch | --help | --version]")
        self.assertFalse([t for t in texts if "\ufffd" in t], texts)
        self.assertEqual(run.states()[-1].given_back(), run.states()[0].given_back())

    def test_the_batch_modes_errors_in_russian(self):
        run = self.run_program("batch-error", ["--batch"], lang="ru_RU.UTF-8")
        run.find_window()
        time.sleep(1)
        run.type("x1 1 1\r")
        self.assertEqual(run.end(), 1)
        screen = run.screens()[-1]
        self.assertEqual(screen.text(1).rstrip(),
                         "accrue: строка 1: x1: неверный формат вводимого числа")
        self.assertEqual(run.states()[-1].given_back(), run.states()[0].given_back())

    def test_ctrl_c_ends_the_batch_mode_after_its_results_giving_the_code_page_back(self):
        run = self.run_program("batch-break", ["--batch"])
        run.find_window()
        time.sleep(1)
        run.type("10 0.5 100\r")
        deadline = time.monotonic() + STEP_SECONDS
        while time.monotonic() < deadline and "16.47" not in run.screens()[-1].text(1):
            time.sleep(0.1)
        self.assertEqual(run.screens()[-1].text(1).rstrip(), "16.47")
        # Ended as Windows ends a program by Ctrl-C, the output code page
        # given back.
        run.type("", "ctrl+c")
        self.assertEqual(run.end(), 0xC000013A & 0xFF)  # as Wine gives it to Linux
        self.assertEqual(run.exit_code(), 0xC000013A)
        self.assertEqual(run.states()[-1].given_back(), run.states()[0].given_back())

if __name__ == "__main__":
    RUN_WINE, WINE_PREFIX, ACCRUE_EXE, CONSOLE_READER, SCREEN_DUMP = (
        os.path.abspath(a) for a in sys.argv[1:6])
    del sys.argv[1:6]
    unittest.main()
