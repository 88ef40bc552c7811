"""The program in Wine's console window (wineconsole) on a virtual X display
(Xvfb), with keys typed by xdotool: console_cells, the program with a fixed
seed that reports its cell model at each key wait and at its end, and the
console's state before it takes the console and after it gives it back.

Each screen it reports waiting on is held against a screenshot of the
window (xwd): the cell grid is measured from the window's size, and every
cell's background colour and whether it has ink must be those of the cell
model (the background colours one to one with the attributes' background
numbers, black black and blue blue; ink where the glyph has any and its
colour differs from the background's). The cell under the cursor, which
blinks, is left out. After one pass the cells must also be, byte for byte,
those of the headless console's screen after the same opening and pass
(the Linux build's screen_dump, same seed).

The runs: the opening, a pass of 10, 0.5 and 100 giving 16.47 in white on
blue, an error line and the retry, and a zero amount ending with 0;
Backspace, Esc, the minus and the keypad's keys at a prompt, then Ctrl-C
there, and Ctrl-C during a long accrual, each ending with 255 and ^C; an
overflow ending with 205 (each of these waiting for a key before its
window, the program's own, closes); a window made smaller than
80 x 25, which shows the notice alone and holds the program still, a key
typed meanwhile kept, until it is made larger again. After each the console's modes, code pages,
cursor and title must be as they were.

usage: test_wineconsole.py RUN_WINE WINE_PREFIX CONSOLE_CELLS SCREEN_DUMP OUT_DIR

WINE_PREFIX is a prefix of the test's own: Wine's desktop takes the display
of the first program its server runs, and a server started without one
(by the other tests) gives wineconsole no window. The prefix's server is
stopped before and after the runs, so that it starts on this display.

SCREEN_DUMP is the program that writes the headless screen; the screenshots
are written to OUT_DIR as PNG files (pass.png: the screen after the pass).
"""

import collections
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

RUN_WINE = WINE_PREFIX = CONSOLE_CELLS = SCREEN_DUMP = OUT_DIR = None

COLUMNS, ROWS = 80, 25
SCREEN_BYTES = COLUMNS * ROWS * 2
START_SECONDS = 90  # from the start of wineconsole to the first key wait
STEP_SECONDS = 20  # from a key to the report it leads to
SETTLE_TRIES = 10  # screenshots taken until one shows the cells reported
PASS = [("10", "Return"), ("0.5", "Return"), ("100", "Return")]
BLANK_CODES = {0x00, 0x20, 0xFF}


class Failure(Exception):
    pass


# The virtual display and the pictures taken of it.

def start_display():
    """Xvfb on a display number of its own choosing; (process, display)."""
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24",
                             "-nolisten", "tcp"], pass_fds=(write,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    with os.fdopen(read, "rb") as answer:
        while not number.endswith(b"\n"):
            byte = answer.read(1)
            if not byte:
                raise Failure("Xvfb did not start")
            number += byte
    return xvfb, ":" + number.decode().strip()


class Picture:
    """A screenshot: width, height and rows of bytes, three (R, G, B) a pixel."""

    def __init__(self, width, height, rows):
        self.width, self.height, self.rows = width, height, rows

    def pixel(self, x, y):
        row = self.rows[y]
        return row[3 * x], row[3 * x + 1], row[3 * x + 2]

    def save_png(self, path):
        raw = b"".join(b"\0" + bytes(row) for row in self.rows)

        def chunk(kind, data):
            return (struct.pack(">I", len(data)) + kind + data +
                    struct.pack(">I", zlib.crc32(kind + data)))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                      chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def read_xwd(data):
    """An XWD image of a 24-bit TrueColor display, 32 bits a pixel."""
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    red_mask, colours = fields[14], fields[19]
    if bits_per_pixel != 32:
        raise Failure("a screenshot of %d bits a pixel" % bits_per_pixel)
    pixels = data[header_size + 12 * colours:]
    order = "<" if byte_order == 0 else ">"
    rows = []
    for y in range(height):
        line = pixels[y * bytes_per_line:y * bytes_per_line + 4 * width]
        values = struct.unpack(order + "%dI" % width, line)
        row = bytearray(3 * width)
        for x, value in enumerate(values):
            if red_mask == 0xFF0000:
                row[3 * x:3 * x + 3] = bytes(((value >> 16) & 255, (value >> 8) & 255, value & 255))
            else:
                row[3 * x:3 * x + 3] = bytes((value & 255, (value >> 8) & 255, (value >> 16) & 255))
        rows.append(row)
    return Picture(width, height, rows)


# The cells of a picture, and of a report.

def measure_cells(picture):
    """The cell size of a window of 80 x 25 cells and at most scroll bars."""
    cell_width, cell_height = picture.width // COLUMNS, picture.height // ROWS
    spare_x = picture.width - COLUMNS * cell_width
    spare_y = picture.height - ROWS * cell_height
    if cell_width < 4 or cell_height < 6 or spare_x > 3 * cell_width or spare_y > 3 * cell_height:
        raise Failure("no 80 x 25 grid in a window of %d x %d" % (picture.width, picture.height))
    return cell_width, cell_height


class CellPicture:
    """Each cell's background colour (its commonest) and whether it has ink
    (any pixel of another colour), the grid measured from the picture: the
    window holds 80 x 25 cells and, beside them, at most a scroll bar."""

    def __init__(self, picture, cell_size=None):
        if cell_size is None:
            cell_size = measure_cells(picture)
        self.cell_width, self.cell_height = cell_size
        self.background, self.ink, self.ink_colour = [], [], []
        for row in range(ROWS):
            for column in range(COLUMNS):
                colours = collections.Counter(
                    picture.pixel(column * self.cell_width + x, row * self.cell_height + y)
                    for y in range(self.cell_height) for x in range(self.cell_width))
                background = colours.most_common(1)[0][0]
                others = [colour for colour in colours if colour != background]
                self.background.append(background)
                self.ink.append(bool(others))
                self.ink_colour.append(max(others, key=colours.get) if others else None)


class Report:
    """One line of console_cells' report: the cells, the cursor and what the
    report says (key, or exit and its code)."""

    def __init__(self, line):
        words = line.split()
        self.number, self.what = int(words[1]), words[2]
        self.code = int(words[3]) if self.what == "exit" else None
        data = bytes.fromhex(words[-1])
        self.cells = data[:SCREEN_BYTES]
        self.cursor = (data[SCREEN_BYTES], data[SCREEN_BYTES + 1], data[SCREEN_BYTES + 2])

    def text(self, row):
        return bytes(self.cells[2 * (row * COLUMNS + column)]
                     for column in range(COLUMNS)).decode("cp866")

    def texts(self):
        return [self.text(row) for row in range(ROWS)]


def compare_cells(test, report, cells):
    """Every cell's background and ink against the report's, but for the
    cursor's; the number of cells compared."""
    colour_of = {}
    compared = 0
    for index in range(COLUMNS * ROWS):
        column, row = index % COLUMNS, index // COLUMNS
        if report.cursor[2] and (column, row) == report.cursor[:2]:
            continue
        code, attr = report.cells[2 * index], report.cells[2 * index + 1]
        background, foreground = attr >> 4, attr & 15
        where = "cell (%d, %d), code %02x, attribute %02x" % (column + 1, row + 1, code, attr)
        colour_of.setdefault(background, cells.background[index])
        test.assertEqual(cells.background[index], colour_of[background],
                         where + ": background unlike the others of its number")
        ink = code not in BLANK_CODES and foreground != background
        test.assertEqual(cells.ink[index], ink, where + (": no ink" if ink else ": ink"))
        compared += 1
    test.assertEqual(len(set(colour_of.values())), len(colour_of),
                     "two background numbers in one colour: %s" % colour_of)
    if 0 in colour_of:
        test.assertLess(sum(colour_of[0]), 60, "black is %s" % (colour_of[0],))
    if 1 in colour_of:
        red, green, blue = colour_of[1]
        test.assertTrue(blue > 2 * max(red, green, 20), "blue is %s" % (colour_of[1],))
    return compared


def stop_wine_server(run_wine=None, prefix=None):
    """Stops the Wine server of a prefix (this test's, unless named), through
    run-wine, which knows where its socket is."""
    subprocess.run([run_wine or RUN_WINE, prefix or WINE_PREFIX, "--server", "-k"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    time.sleep(0.5)


# The program in wineconsole.

class ConsoleRun:
    """console_cells in wineconsole on the display, its report read as it
    grows."""

    def __init__(self, display, folder, name):
        self.display, self.name = display, name
        self.report_path = os.path.join(folder, name + ".report")
        env = dict(os.environ, DISPLAY=display)
        self.process = subprocess.Popen(
            [RUN_WINE, WINE_PREFIX, "wineconsole", CONSOLE_CELLS, self.report_path], env=env,
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.env = env
        self.window = None

    def lines(self):
        try:
            with open(self.report_path, encoding="ascii", errors="replace") as report:
                return report.read().split("\n")[:-1]  # whole lines only
        except FileNotFoundError:
            return []

    def reports(self):
        return [Report(line) for line in self.lines() if line.startswith("cells ")]

    def console_states(self):
        return {line.split()[1]: line.split(None, 2)[2] for line in self.lines()
                if line.startswith("console ")}

    def wait_for_report(self, number, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            reports = self.reports()
            if len(reports) >= number:
                return reports[number - 1]
            if self.process.poll() is not None:
                raise Failure("%s ended (%s) before report %d" %
                              (self.name, self.process.returncode, number))
            time.sleep(0.1)
        raise Failure("%s: no report %d within %d s" % (self.name, number, seconds))

    def find_window(self):
        if self.window is None:
            out = subprocess.run(["xdotool", "search", "--name", "console_cells"], env=self.env,
                                 capture_output=True, text=True, timeout=30)
            windows = out.stdout.split()
            if not windows:
                raise Failure("no console window on the display")
            self.window = windows[-1]
            subprocess.run(["xdotool", "windowfocus", self.window], env=self.env, timeout=30)
        return self.window

    def screenshot(self, name):
        data = subprocess.run(["xwd", "-silent", "-id", self.find_window()], env=self.env,
                              capture_output=True, timeout=30, check=True).stdout
        picture = read_xwd(data)
        picture.save_png(os.path.join(OUT_DIR, name + ".png"))
        return picture

    def type(self, text, key=None):
        self.find_window()
        if text:
            subprocess.run(["xdotool", "type", "--delay", "60", text], env=self.env, timeout=60)
        if key:
            subprocess.run(["xdotool", "key", key], env=self.env, timeout=30)

    def end(self, seconds=30):
        try:
            return self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise Failure("%s did not end" % self.name)


class WineConsole(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        os.makedirs(OUT_DIR, exist_ok=True)
        cls.folder = tempfile.mkdtemp(prefix="wineconsole-")
        cls.xvfb, cls.display = start_display()
        stop_wine_server()
        cls.cells_compared = 0

    @classmethod
    def tearDownClass(cls):
        stop_wine_server()
        cls.xvfb.terminate()
        cls.xvfb.wait()
        shutil.rmtree(cls.folder, ignore_errors=True)
        print("cells compared in wineconsole: %d" % cls.cells_compared)

    def run_console(self, name):
        run = ConsoleRun(self.display, self.folder, name)
        self.addCleanup(lambda: run.process.poll() is None and run.process.kill())
        return run

    def hold_against_screenshot(self, run, report, name, cell_size=None):
        # The screen stands still while the program waits, but the console
        # paints its window in its own time: the picture is taken again
        # until it holds the cells reported, for a few seconds at most.
        for attempt in range(SETTLE_TRIES):
            time.sleep(0.3)
            cells = CellPicture(run.screenshot(name), cell_size)
            try:
                compared = compare_cells(self, report, cells)
                break
            except AssertionError:
                if attempt == SETTLE_TRIES - 1:
                    raise
        type(self).cells_compared += compared
        return cells

    def end_in_own_window(self, run):
        """The exit code of a run that ends otherwise than normally: in a
        window of its own, it waits for a key before the window closes."""
        deadline = time.monotonic() + STEP_SECONDS
        while time.monotonic() < deadline and not [r for r in run.reports() if r.what == "exit"]:
            time.sleep(0.1)
        time.sleep(1)
        self.assertIsNone(run.process.poll(), "the window closed without a key")
        run.type("", "space")
        return run.end()

    def assert_console_given_back(self, run):
        states = run.console_states()
        self.assertIn("before", states)
        self.assertEqual(states.get("after"), states["before"])

    def test_opening_a_pass_an_error_and_the_zero_amount(self):
        run = self.run_console("dialogue")
        started = time.monotonic()
        opening = run.wait_for_report(1, START_SECONDS)
        print("opening in wineconsole: first key wait after %.1f s" % (time.monotonic() - started))
        self.assertIn("Исходная величина:", opening.text(1))
        self.hold_against_screenshot(run, opening, "opening")

        keys = 0
        for text, key in PASS:
            run.type(text, key)
            keys += len(text) + 1
        after_pass = run.wait_for_report(1 + keys, STEP_SECONDS)
        self.assertIn(" Итоговая сумма: 16.47 ", after_pass.text(4))
        result = after_pass.text(4).index(" Итоговая")
        for column in range(result, result + 23):  # white on blue, the label's blanks too
            self.assertEqual(after_pass.cells[2 * (4 * COLUMNS + column) + 1], 0x1F)
        cells = self.hold_against_screenshot(run, after_pass, "pass")
        digits = [4 * COLUMNS + result + 17 + i for i in range(5)]
        for index in digits:
            self.assertTrue(all(part > 200 for part in cells.ink_colour[index]),
                            "16.47 not in white: %s" % (cells.ink_colour[index],))
        headless = subprocess.run([SCREEN_DUMP], capture_output=True, check=True,
                                  timeout=60).stdout
        self.assertEqual(after_pass.cells, headless[:SCREEN_BYTES],
                         "the cells unlike the headless console's")
        self.assertEqual(after_pass.cursor, tuple(headless[SCREEN_BYTES:]))

        run.type("x1", "Return")
        keys += 3
        after_error = run.wait_for_report(1 + keys, STEP_SECONDS)
        texts = after_error.texts()
        self.assertIn("Неверный формат вводимого числа. Попробуйте еще раз:", texts[7])
        self.assertIn("Исходная величина:", texts[8])
        self.hold_against_screenshot(run, after_error, "error")

        run.type("0", "Return")
        self.assertEqual(run.end(), 0)
        last = run.reports()[-1]
        self.assertEqual((last.what, last.code), ("exit", 0))
        self.assertEqual(last.text(ROWS - 1).strip(), "")
        self.assert_console_given_back(run)

    # Ctrl-Break is left out: Wine's console window makes no break event of
    # it (nor of Ctrl-Pause), as Windows' does.
    def test_the_line_editors_keys_then_ctrl_c_at_the_prompt_ending_with_255(self):
        run = self.run_console("break-at-prompt")
        run.wait_for_report(1, START_SECONDS)
        # Backspace erases one, Esc the whole line; the keypad's digits and
        # its decimal key type as the others.
        run.type("9", "BackSpace")
        run.type("77", "Escape")
        run.type("-", "KP_1")
        run.type("", "KP_Decimal")
        run.type("", "KP_5")
        typed = run.wait_for_report(10, STEP_SECONDS)
        self.assertEqual(typed.text(1)[2:67].rstrip(), "Исходная величина: -1.5")
        run.type("", "ctrl+c")
        self.assertEqual(self.end_in_own_window(run), 255)
        last = run.reports()[-1]
        self.assertEqual((last.what, last.code), ("exit", 255))
        self.assertIn("Исходная величина: -1.5^C", last.text(1))
        self.assert_console_given_back(run)

    def test_a_small_window_shows_the_notice_and_holds_the_program_still(self):
        run = self.run_console("small-window")
        opening = run.wait_for_report(1, START_SECONDS)
        cells = self.hold_against_screenshot(run, opening, "before-small")
        cell_size = (cells.cell_width, cells.cell_height)
        backdrop = cells.background[0]
        run.find_window()
        subprocess.run(["xdotool", "windowsize", run.window, "400", "300"], env=run.env, timeout=30)
        time.sleep(1.5)
        small = run.screenshot("small")
        # The notice alone, on the first rows: none of the screen's colours.
        colours = {small.pixel(x, y) for y in range(small.height) for x in range(small.width // 2)}
        self.assertNotIn(backdrop, colours)
        first_row = {small.pixel(x, y) for y in range(cell_size[1]) for x in range(small.width // 2)}
        self.assertGreater(len(first_row), 1, "no notice")
        # A key typed meanwhile waits for the screen.
        subprocess.run(["xdotool", "windowfocus", run.window], env=run.env, timeout=30)
        time.sleep(0.3)
        run.type("5")
        time.sleep(1)
        self.assertEqual(len(run.reports()), 1, "the program went on in a small window")
        subprocess.run(["xdotool", "windowsize", run.window, "700", "450"], env=run.env, timeout=30)
        after = run.wait_for_report(2, STEP_SECONDS)
        self.assertIn("Исходная величина: 5", after.text(1))
        self.hold_against_screenshot(run, after, "after-small", cell_size)
        run.type("", "ctrl+c")
        self.assertEqual(self.end_in_own_window(run), 255)
        self.assert_console_given_back(run)

    def test_ctrl_c_during_a_long_accrual_ends_with_255(self):
        run = self.run_console("break-in-accrual")
        run.wait_for_report(1, START_SECONDS)
        answers = [("1", "Return"), ("0.0000001", "Return"), ("2000000000", "Return")]
        keys = 0
        for text, key in answers:
            run.type(text, key)
            keys += len(text) + 1
        # The last key wait before the accrual, then a second into it.
        run.wait_for_report(keys, STEP_SECONDS)
        time.sleep(1.5)
        self.assertIsNone(run.process.poll(), "the accrual ended already")
        pressed = time.monotonic()
        run.type("", "ctrl+c")
        self.assertEqual(self.end_in_own_window(run), 255)
        print("Ctrl-C in the accrual: ended after %.2f s" % (time.monotonic() - pressed))
        last = run.reports()[-1]
        self.assertEqual((last.what, last.code), ("exit", 255))
        self.assertEqual(last.text(4)[2:67].strip(), "^C")
        self.assert_console_given_back(run)

    def test_an_overflow_ends_with_205(self):
        run = self.run_console("overflow")
        run.wait_for_report(1, START_SECONDS)
        for text, key in [("1E4000", "Return"), ("50", "Return"), ("100000", "Return")]:
            run.type(text, key)
        self.assertEqual(self.end_in_own_window(run), 205)
        last = run.reports()[-1]
        self.assertEqual((last.what, last.code), ("exit", 205))
        self.assertIn("Runtime error 205 at", last.text(4))
        self.assert_console_given_back(run)


if __name__ == "__main__":
    RUN_WINE, WINE_PREFIX, CONSOLE_CELLS, SCREEN_DUMP, OUT_DIR = (
        os.path.abspath(a) for a in sys.argv[1:6])
    del sys.argv[1:6]
    unittest.main()
