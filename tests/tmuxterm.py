"""A real terminal for end-to-end tests: a private tmux server at a fixed
size, with the screen read back cell by cell (glyph, colours) and the cursor.
"""

import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

# The program under test, given on the command line (see main).
PROGRAM = None
AMOUNT_PROMPT = "Исходная величина:"
# The exit code of a script none of whose tests could run on this machine,
# which ctest counts as skipped rather than passed.
ALL_SKIPPED = 77

# Attribute colour numbers (0 black, 1 blue, ... 7 light grey) as the
# terminal numbers them.
ANSI_OF_COLOUR = [0, 4, 2, 6, 1, 5, 3, 7]
COLOUR_OF_ANSI = {ansi: colour for colour, ansi in enumerate(ANSI_OF_COLOUR)}
PALETTE = ["000000", "0000aa", "00aa00", "00aaaa", "aa0000", "aa00aa", "aa5500", "aaaaaa",
           "555555", "5555ff", "55ff55", "55ffff", "ff5555", "ff55ff", "ffff55", "ffffff"]
COLOUR_OF_RGB = {rgb: colour for colour, rgb in enumerate(PALETTE)}

# What the display shows for the control codes of code page 866.
CONTROL_GLYPHS = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


def glyph_of(code):
    """The glyph of a code-page-866 byte, from Python's own codec."""
    if code < 0x20:
        return CONTROL_GLYPHS[code]
    if code == 0x7F:
        return "⌂"
    if code == 0xFF:
        return "\u00a0"
    return bytes([code]).decode("cp866")


class Cell:
    def __init__(self, ch, fg, bg):
        self.ch, self.fg, self.bg = ch, fg, bg

    def __repr__(self):
        return f"Cell({self.ch!r}, fg={self.fg}, bg={self.bg})"


def parse_sgr(params, state):
    """Applies one SGR sequence to state {'fg', 'bg'}; colours as attribute
    colour numbers 0..15, None for the terminal's default."""
    codes = [int(p) if p else 0 for p in params.split(";")] if params else [0]
    i = 0
    while i < len(codes):
        c = codes[i]
        if c == 0:
            state.update(fg=None, bg=None)
        elif 30 <= c <= 37:
            state["fg"] = COLOUR_OF_ANSI[c - 30]
        elif 90 <= c <= 97:
            state["fg"] = COLOUR_OF_ANSI[c - 90] + 8
        elif 40 <= c <= 47:
            state["bg"] = COLOUR_OF_ANSI[c - 40]
        elif 100 <= c <= 107:
            state["bg"] = COLOUR_OF_ANSI[c - 100] + 8
        elif c == 39:
            state["fg"] = None
        elif c == 49:
            state["bg"] = None
        elif c in (38, 48) and i + 1 < len(codes):
            key = "fg" if c == 38 else "bg"
            if codes[i + 1] == 2 and i + 4 < len(codes):
                rgb = "%02x%02x%02x" % tuple(codes[i + 2:i + 5])
                state[key] = COLOUR_OF_RGB.get(rgb, "rgb:" + rgb)
                i += 4
            elif codes[i + 1] == 5 and i + 2 < len(codes):
                n = codes[i + 2]
                state[key] = (COLOUR_OF_ANSI[n] if n < 8 else COLOUR_OF_ANSI[n - 8] + 8) if n < 16 else "idx:%d" % n
                i += 2
        i += 1


def parse_capture(text, width):
    """Turns `capture-pane -p -e` output into rows of cells."""
    rows = []
    state = {"fg": None, "bg": None}
    for line in text.split("\n"):
        cells = []
        for token in re.findall(r"\x1b\[([0-9;]*)m|(\x1b[^m]*?[A-Za-z])|(.)", line):
            sgr, other, ch = token
            if ch:
                cells.append(Cell(ch, state["fg"], state["bg"]))
            elif other:
                continue
            else:
                parse_sgr(sgr, state)
        while len(cells) < width:
            cells.append(Cell(" ", None, None))
        rows.append(cells)
    return rows


def main():
    """Runs the calling script's tests on the program named by its first
    argument; exits with ALL_SKIPPED where every one of them was skipped."""
    global PROGRAM
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    result = unittest.main(module="__main__", exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)
    if result.testsRun and len(result.skipped) == result.testsRun:
        sys.exit(ALL_SKIPPED)


class TerminalTest(unittest.TestCase):
    """Tests that each run the program in a terminal of their own."""

    def start(self, command=None, **kwargs):
        """A terminal running the program (or command), once the first
        prompt is shown; closed when the test ends."""
        term = Terminal(command, **kwargs)
        self.addCleanup(term.close)
        term.wait_for_prompt()
        return term


class Terminal:
    """One tmux server with one pane running a command (the program under
    test unless told) at width x height. The server's socket and the
    wrapper's records live in a folder of its own, removed on close."""

    def __init__(self, command=None, width=80, height=25, env=None, job_control=False):
        command = command or shlex.quote(PROGRAM)
        self.width, self.height = width, height
        self.dir = tempfile.mkdtemp(prefix="accrue-e2e-")
        # A socket of its own for every server: a new client on the socket
        # of a server that is still shutting down fails with "server exited
        # unexpectedly".
        self.socket = os.path.join(self.dir, "tmux")
        self.snapshot = None  # one capture, while wait_for tests a predicate
        environment = {"LANG": "C.UTF-8", "TERM": "xterm-256color"}
        # Under AddressSanitizer, LeakSanitizer's check at exit stops the
        # process with ptrace, which never finishes in a process whose
        # terminal has hung up; the program keeps nothing on the heap, and
        # the unit tests keep the check.
        if "ASAN_OPTIONS" in os.environ:
            environment["ASAN_OPTIONS"] = os.environ["ASAN_OPTIONS"] + ":detect_leaks=0"
        environment.update(env or {})
        exports = " ".join("%s=%s" % (k, shlex.quote(v)) for k, v in environment.items())
        # A wrapper that records the terminal settings before and after, and
        # the program's exit code. It traps Ctrl-C and Ctrl-\ for itself (a
        # trap, which the program does not inherit), so that it outlives the
        # program to record them.
        script = (f"trap : INT QUIT; stty -g > {self.dir}/stty-before; "
                  f"env {exports} {command}; echo $? > {self.dir}/code; "
                  f"stty -g > {self.dir}/stty-after; sleep 600")
        if job_control:
            # An interactive shell, so that Ctrl-Z stops the program and fg
            # brings it back; the wrapper is typed at its prompt. What is
            # typed there goes to a history in the terminal's folder, not
            # the user's.
            self.tmux("-f", "/dev/null", "new-session", "-d", "-x", str(width), "-y", str(height),
                      "env", "PS1=$ ", "HISTFILE=" + os.path.join(self.dir, "history"),
                      "bash", "--norc", "--noprofile", "-i")
            time.sleep(0.3)
            # In a subshell, so that the exit code is recorded only once the
            # program has ended, not when it is stopped.
            self.tmux("send-keys", "-l", "clear; (" + script.replace("; sleep 600", ")"))
            self.tmux("send-keys", "Enter")
        else:
            self.tmux("-f", "/dev/null", "new-session", "-d", "-x", str(width), "-y", str(height),
                      "sh", "-c", script)
        self.tmux("set-option", "-g", "status", "off")
        self.tmux("resize-window", "-x", str(width), "-y", str(height))

    def tmux(self, *args, check=True, quiet=False):
        result = subprocess.run(["tmux", "-u", "-S", self.socket, *args],
                                capture_output=True, text=True)
        if check and result.returncode != 0:
            raise RuntimeError("tmux %s: %s" % (" ".join(args), result.stderr))
        return result.returncode == 0 if quiet else result.stdout

    def close(self):
        self.tmux("kill-server", check=False)
        # kill-server returns before the server has gone; wait for it, so
        # that no test's server outlives the test.
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline and self.tmux("has-session", check=False, quiet=True):
            time.sleep(0.02)
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def send(self, *keys, literal=False):
        self.tmux("send-keys", *(["-l"] if literal else []), *keys)

    def type(self, text):
        self.send(text, literal=True)

    def answer(self, *answers):
        """Types each answer and Enter."""
        for text in answers:
            self.type(text)
            self.send("Enter")

    def wait_for_prompt(self, prompt=AMOUNT_PROMPT, row=2, timeout=10):
        self.wait_for(lambda: prompt in self.text(row), timeout=timeout, what=repr(prompt))

    def screen(self):
        if self.snapshot is not None:
            return self.snapshot
        text = self.tmux("capture-pane", "-p", "-e", "-N")
        return parse_capture(text, self.width)[: self.height]

    def text(self, row):
        """Row (1-based) as a string."""
        return "".join(c.ch for c in self.screen()[row - 1])

    def texts(self):
        """Every row as a string, from one capture."""
        return ["".join(c.ch for c in row) for row in self.screen()]

    def cursor(self):
        """Cursor column and row, 1-based, and whether it is shown."""
        x, y, flag = self.tmux("display-message", "-p", "#{cursor_x} #{cursor_y} #{cursor_flag}").split()
        return int(x) + 1, int(y) + 1, flag == "1"

    def title(self):
        """The pane's title, as the program's terminal title sets it."""
        return self.tmux("display-message", "-p", "#{pane_title}").rstrip("\n")

    def program_pid(self):
        """The pid of the program under the pane's shell, or None."""
        shell = self.tmux("display-message", "-p", "#{pane_pid}").strip()
        children = subprocess.run(["pgrep", "-P", shell], capture_output=True, text=True).stdout.split()
        return int(children[0]) if children else None

    def resize(self, width, height):
        self.tmux("resize-window", "-x", str(width), "-y", str(height))

    def exit_code(self):
        path = os.path.join(self.dir, "code")
        if not os.path.exists(path):
            return None
        with open(path) as f:
            content = f.read().strip()
        return int(content) if content else None

    def wait_exit(self, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            code = self.exit_code()
            if code is not None:
                time.sleep(0.2)  # let the stty recording finish
                return code
            time.sleep(0.05)
        raise AssertionError("the program did not end within %d s" % timeout)

    def stty_unchanged(self):
        with open(os.path.join(self.dir, "stty-before")) as f:
            before = f.read()
        with open(os.path.join(self.dir, "stty-after")) as f:
            after = f.read()
        return before == after

    def wait_for(self, predicate, timeout=10, what="the screen"):
        """Polls until predicate holds; each poll captures the pane once, and
        every look at the screen within it sees that capture."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.snapshot = None
            self.snapshot = self.screen()
            try:
                if predicate():
                    return
            finally:
                self.snapshot = None
            time.sleep(0.05)
        raise AssertionError("timed out waiting for %s; screen:\n%s" % (
            what, "\n".join(self.texts())))
