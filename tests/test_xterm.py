"""The program in a real xterm under a virtual X display. The width check:
where the terminal shows the Cyrillic letters and box drawing two columns
wide (CJK width) or is not in UTF-8 at all, the program gives the terminal
back and says in one line what to change; in a UTF-8 xterm of the usual
width it runs. The screen in a window larger than 80 x 25: nothing of the
program's beyond its cells, read from xterm's own dump of its screen, with
keys typed through the X server. Skipped where xterm or Xvfb is not
installed."""

import glob
import html
import os
import re
import shlex
import shutil
import subprocess
import tempfile
import time
import unittest

import tmuxterm
from test_cli import LOCALES
from tmuxterm import AMOUNT_PROMPT

# How long the program may run in the xterm where it is meant to keep running.
RUN_SECONDS = 4
# The colours the xterms are started with: the cells that are not the
# program's show these.
DEFAULT_FOREGROUND, DEFAULT_BACKGROUND = "000000", "ffffff"


def parse_dump(text):
    """xterm's XHTML dump of its screen (media copy, CSI 10 i) as rows of
    (glyph, foreground, background), colours as six hexadecimal digits. The
    dump writes every blank as a no-break space."""
    pre = text[text.index("<pre>") + len("<pre>"):text.index("</pre>")]
    rows = []
    for line in pre.split("\n"):
        cells = []
        for style, content in re.findall(r"<span class='[^']*' style='([^']*)'>(.*?)</span>", line):
            colours = []
            for name in ("color", "background"):
                share = re.search(name + r": rgb\(([^)]*)\)", style).group(1)
                colours.append("".join("%02x" % round(float(p.strip(" %")) * 255 / 100)
                                       for p in share.split(",")))
            cells += [(ch, *colours) for ch in html.unescape(content).replace("\xa0", " ")]
        rows.append(cells)
    return rows


class Xterm:
    """One xterm on the display running a command (the program unless
    told) at width x height, through a wrapper that records the terminal's
    device and window, then the program's standard error and exit code, in a
    folder of its own; xterm's screen dumps land there too."""

    def __init__(self, test, display, width=80, height=25, options=(), lang="C.UTF-8",
                 command=None):
        self.display = display
        self.folder = tempfile.mkdtemp(prefix="accrue-xterm-")
        test.addCleanup(shutil.rmtree, self.folder, True)
        command = command or shlex.quote(tmuxterm.PROGRAM)
        # The wrapper traps Ctrl-C and Ctrl-\ for itself, so that it outlives
        # the program to record its exit code.
        script = (f"trap : INT QUIT; tty > tty; echo $WINDOWID > window; {command} 2> err; "
                  "echo $? > code; sleep 60")
        env = {"PATH": os.environ["PATH"], "DISPLAY": display, "LANG": lang, "HOME": self.folder}
        if "ASAN_OPTIONS" in os.environ:
            env["ASAN_OPTIONS"] = os.environ["ASAN_OPTIONS"] + ":detect_leaks=0"
        self.process = subprocess.Popen(
            ["xterm", "-fg", "#" + DEFAULT_FOREGROUND, "-bg", "#" + DEFAULT_BACKGROUND, *options,
             "-geometry", "%dx%d" % (width, height), "-e", "sh", "-c", script],
            cwd=self.folder, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        test.addCleanup(self.close)
        self.window = self.read_when_there("window")
        with open(self.path("tty")) as f:
            self.tty = f.read().strip()

    def path(self, name):
        return os.path.join(self.folder, name)

    def read_when_there(self, name, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if os.path.exists(self.path(name)):
                with open(self.path(name)) as f:
                    content = f.read().strip()
                if content:
                    return content
            time.sleep(0.05)
        raise AssertionError("%s not written within %d s" % (name, timeout))

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait()

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env={"DISPLAY": self.display}, check=True,
                              capture_output=True, text=True).stdout

    def type(self, text):
        """Types text into the window as keys pressed on the X server."""
        self.xdotool("mousemove", "--window", self.window, "5", "5")
        self.xdotool("windowfocus", "--sync", self.window)
        lines = text.split("\n")
        for i, line in enumerate(lines):
            if line:
                self.xdotool("type", "--delay", "15", line)
            if i < len(lines) - 1:
                self.xdotool("key", "Return")

    def dump(self):
        """The screen as xterm holds it, from its own dump into the folder.
        Asked for on its terminal device while the program waits for a key,
        so that the request never falls inside the program's output."""
        before = set(glob.glob(self.path("*.xhtml")))
        with open(self.tty, "w") as device:
            device.write("\x1b[10i")
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            for name in set(glob.glob(self.path("*.xhtml"))) - before:
                with open(name, "rb") as f:
                    text = f.read()
                if text.rstrip().endswith(b"</html>"):  # written whole
                    os.remove(name)
                    return parse_dump(text.decode())
            time.sleep(0.05)
        raise AssertionError("xterm wrote no dump")

    def wait_for(self, predicate, what, timeout=10):
        """Dumps the screen until predicate holds for it; gives the screen."""
        deadline = time.monotonic() + timeout
        while True:
            screen = self.dump()
            if predicate(screen):
                return screen
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %s; screen:\n%s" % (
                    what, "\n".join("".join(c[0] for c in row) for row in screen)))
            time.sleep(0.3)

    def title(self):
        return self.xdotool("getwindowname", self.window).rstrip("\n")

    def exit_code(self, timeout=10):
        return int(self.read_when_there("code", timeout))


def text_of(row):
    return "".join(cell[0] for cell in row)


@unittest.skipUnless(shutil.which("xterm") and shutil.which("Xvfb"), "needs xterm and Xvfb")
class OnAVirtualDisplay(unittest.TestCase):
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


# The program's one line where the glyphs do not take one cell each, and
# where the terminal is not in UTF-8 (plain ASCII, which such a terminal can
# show), in each language.
WIDE_GLYPHS = {
    "en": "accrue: the terminal shows Cyrillic letters or box drawing wider than one cell: "
          "switch it to UTF-8 and turn off wide ambiguous-width characters\n",
    "ru": "accrue: терминал показывает кириллицу или псевдографику не в одну клетку: включите "
          "UTF-8 и отключите широкие символы неоднозначной ширины\n",
}
NOT_UTF8 = {
    "en": "accrue: the terminal is not in UTF-8; switch it to UTF-8 and start again\n",
    "ru": "accrue: terminal ne v UTF-8; pereklyuchite ego v UTF-8 i zapustite snova\n",
}


class WidthCheckInXterm(OnAVirtualDisplay):
    def run_in_xterm(self, options, lang, program_lang=None):
        """Runs the program in an 80 x 25 xterm under the locale lang (the
        program under program_lang, where given), stopped after RUN_SECONDS;
        gives its exit code (124: still running then) and standard error."""
        command = "timeout --foreground %d %s" % (RUN_SECONDS, shlex.quote(tmuxterm.PROGRAM))
        if program_lang:
            command = "env LANG=%s %s" % (shlex.quote(program_lang), command)
        term = Xterm(self, self.display, options=options, lang=lang, command=command)
        code = term.exit_code(timeout=RUN_SECONDS + 20)
        with open(term.path("err")) as err:
            return code, err.read()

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
                if lang == "C":  # a message it can show: plain ASCII
                    self.assertEqual(err, NOT_UTF8["en"])
                    self.assertTrue(err.isascii(), err)
                elif expected == 1:
                    self.assertEqual(err, WIDE_GLYPHS["en"])
                else:
                    self.assertEqual(err, "")

    def test_the_messages_in_the_language_of_the_locale(self):
        # The xterm in UTF-8 with CJK widths, and in an 8-bit code; the
        # program under each locale.
        for lang, language in LOCALES:
            for options, xterm_lang, messages in [(["-cjk_width"], "C.UTF-8", WIDE_GLYPHS),
                                                  ([], "C", NOT_UTF8)]:
                with self.subTest(lang=lang, xterm=xterm_lang):
                    code, err = self.run_in_xterm(options, xterm_lang, program_lang=lang)
                    self.assertEqual((code, err), (1, messages[language]))


@unittest.skipUnless(shutil.which("xdotool"), "needs xdotool")
class ScreenInXterm(OnAVirtualDisplay):
    def assert_nothing_beyond(self, screen, width, height):
        """Every cell right of column 80 and below row 25 is a blank in the
        xterm's own colours."""
        self.assertEqual(len([row for row in screen if row]), height)
        beyond = [(x + 1, y + 1, cell) for y, row in enumerate(screen[:height])
                  for x, cell in enumerate(row) if (x >= 80 or y >= 25) and
                  (cell[0] != " " or cell[2] != DEFAULT_BACKGROUND)]
        self.assertEqual(beyond[:5], [], "%d cells beyond the screen" % len(beyond))

    def test_nothing_beyond_the_screen(self):
        # After the opening, and after eight passes have scrolled the input
        # window.
        width, height = 100, 30
        term = Xterm(self, self.display, width, height)
        screen = term.wait_for(lambda s: AMOUNT_PROMPT in text_of(s[1]), "the first prompt")
        self.assert_nothing_beyond(screen, width, height)
        term.type("10\n0.5\n100\n" * 8)
        def after_eight_passes(s):
            rows = [text_of(row) for row in s[:25]]
            results = sum("Итоговая сумма: 16.47" in row for row in rows)
            return results >= 4 and "16.47" in rows[21] and rows[23][2:].startswith(AMOUNT_PROMPT)
        screen = term.wait_for(after_eight_passes, "the eighth pass")
        self.assert_nothing_beyond(screen, width, height)
        term.type("0\n")
        self.assertEqual(term.exit_code(), 0)

    def test_title_and_cursor_given_back(self):
        # A long accrual shows its progress in the title, and Ctrl-C gives
        # back xterm's own title, its cursor's style (a steady block, which
        # the program's underline replaced) and its cursor's colour (set by
        # the shell before, not xterm's default), as xterm answers for them
        # before the program and after it.
        query = "python3 " + shlex.quote(os.path.join(os.path.dirname(__file__),
                                                      "query_terminal.py"))
        command = ("trap : INT QUIT; printf '\\033]12;#123456\\007'; %s before; %s; code=$?; "
                   "%s after; exit $code" % (query, shlex.quote(tmuxterm.PROGRAM), query))
        term = Xterm(self, self.display, options=["-T", "shell title"],
                     command="sh -c " + shlex.quote(command))
        term.wait_for(lambda s: AMOUNT_PROMPT in text_of(s[1]), "the first prompt")
        term.type("1\n0.0000001\n2147483647\n")
        deadline = time.monotonic() + 5
        while not re.match(r"accrue: \d+ % · \d+ s$", term.title()):
            self.assertLess(time.monotonic(), deadline, "no progress in " + term.title())
            time.sleep(0.05)
        term.xdotool("key", "ctrl+c")
        self.assertEqual(term.exit_code(), 255)
        self.assertEqual(term.title(), "shell title")
        before, after = (open(term.path(name), "rb").read() for name in ("before", "after"))
        self.assertIn(b"$r2 q", before)  # xterm's default: a steady block
        self.assertIn(b"]12;rgb:1212/3434/5656", before)
        self.assertEqual(after, before)

    def test_line_below_the_picture(self):
        # Ctrl-C at a prompt of an 80 x 25 window: the picture moves up a
        # row for the shell's line below it, which comes in blank in the
        # xterm's own colours, not in the last ones the program used.
        term = Xterm(self, self.display)
        term.wait_for(lambda s: AMOUNT_PROMPT in text_of(s[1]), "the first prompt")
        term.type("12")
        term.xdotool("key", "ctrl+c")
        self.assertEqual(term.exit_code(), 255)
        screen = term.dump()
        self.assertIn("12^C", text_of(screen[0]))
        self.assertEqual({cell[2] for cell in screen[24]}, {DEFAULT_BACKGROUND})


if __name__ == "__main__":
    tmuxterm.main()
