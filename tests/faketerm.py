"""A terminal played by the test itself: the program on a pseudo-terminal
whose other side is read and written here. What the program writes is kept
whole; the queries a terminal answers are answered as a given terminal
would, or not at all: the cursor's position by a rule of glyph widths (in
UTF-8 or an 8-bit code), late if told, the version (XTVERSION), the
cursor's style (DECRQSS) and its colour (OSC 12). What it shows is kept
roughly, as characters at places (enough to tell what stays visible of a
line). Keys are bytes written to the other side."""

import fcntl
import os
import re
import resource
import select
import struct
import subprocess
import termios
import time

import tmuxterm

AMOUNT_PROMPT = tmuxterm.AMOUNT_PROMPT.encode()

# Escape sequences as the program writes them: CSI with its parameters,
# OSC, DCS and APC up to their terminators, and two-byte escapes.
SEQUENCE = re.compile(rb"\x1b\[[0-?]*[ -/]*[@-~]|\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)|"
                      rb"\x1b[P_][^\x1b]*\x1b\\|\x1b[^\[\]P_]")
TITLE_SETTING = re.compile(rb"\x1b\][012];")


def prepare_child(controlling):
    """In the child, before the program starts: the terminal as its
    controlling one where asked, and no core files from the signals that
    would dump one."""
    if controlling:
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def ends_inside_sequence(data):
    """Whether bytes cut short end inside an escape sequence, a control
    string or a UTF-8 character, where a terminal would take what follows
    as part of it."""
    state, continuations = "text", 0
    for byte in data:
        if state == "text":
            if byte == 0x1B:
                state = "escape"
            if continuations and byte & 0xC0 == 0x80:
                continuations -= 1
            else:
                continuations = 3 if byte >= 0xF0 else 2 if byte >= 0xE0 else 1 if byte >= 0xC0 else 0
        elif state == "escape":
            state = "csi" if byte == 0x5B else "string" if byte in (0x5D, 0x50) else "text"
        elif state == "csi":
            state = "text" if 0x40 <= byte <= 0x7E else "csi"
        elif state == "string":
            state = "text" if byte == 0x07 else "string escape" if byte == 0x1B else "string"
        else:
            state = "text" if byte == 0x5C else "string"
    return state != "text" or continuations > 0


class FakeTerminal:
    """The program (or another command) on a new pseudo-terminal of
    width x height, in a session of its own with the terminal as its
    controlling one unless controlling is False. wide: the characters it
    draws two columns wide; utf8=False: an 8-bit code, one column a byte
    (C1 controls none). answer_delay: seconds before each answer goes.
    version, cursor_style, cursor_colour: its answers to those queries, or
    None for a terminal that does not answer them. shows_unknown: the
    control strings it does not answer or know (DCS, OSC but the title's,
    APC) and XTVERSION where it does not answer it are shown as their
    characters less the ESC bytes, as qterminal shows DECRQSS; a terminal
    that does not answer the cursor's colour does not know OSC 12 or 112
    either."""

    def __init__(self, test, command=None, env=None, width=80, height=25, controlling=True,
                 wide="", utf8=True, answer_delay=0.0, version=None, cursor_style=None,
                 cursor_colour=None, shows_unknown=False):
        self.wide, self.utf8, self.answer_delay = set(wide), utf8, answer_delay
        self.version, self.cursor_style, self.cursor_colour = version, cursor_style, cursor_colour
        self.shows_unknown, self.width, self.height = shows_unknown, width, height
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", height, width, 0, 0))
        self.settings_before = termios.tcgetattr(self.slave)  # before the program can change them
        environment = {"PATH": os.environ["PATH"], "LANG": "C.UTF-8", "TERM": "xterm-256color"}
        if "ASAN_OPTIONS" in os.environ:
            environment["ASAN_OPTIONS"] = os.environ["ASAN_OPTIONS"] + ":detect_leaks=0"
        environment.update(env or {})
        self.process = subprocess.Popen(
            command or [tmuxterm.PROGRAM], stdin=self.slave, stdout=self.slave,
            stderr=subprocess.PIPE, env=environment, start_new_session=True,
            preexec_fn=lambda: prepare_child(controlling))
        self.output = b""  # everything the program wrote to the terminal
        self.seen = 0      # how much of it has been looked at for queries
        self.column, self.row = 1, 1
        self.cells = {}    # what it shows: (row, column) -> character
        self.pending = []  # answers not yet due: (time, bytes)
        self.reading = True
        self.written = None  # bytes the program wrote in all, once it has ended
        test.addCleanup(self.close)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.process.stderr.close()
        for fd in (self.master, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass

    # What the terminal does with the bytes it is sent.

    def take_output(self, data):
        self.output += data
        while True:
            rest = self.output[self.seen:]
            if not rest:
                return
            if rest[0] == 0x1B:
                match = SEQUENCE.match(rest)
                if match is None:
                    return  # not whole yet
                self.seen += match.end()
                sequence = match.group()
                if self.answer(sequence) or not self.shows_unknown:
                    self.act(sequence)
                else:
                    for byte in sequence.replace(b"\x1b", b""):
                        self.show(chr(byte), 1)
                continue
            if rest[0] == 0x0D:
                self.column = 1
                self.seen += 1
                continue
            if rest[0] == 0x0A:
                self.move_down()
                self.seen += 1
                continue
            if rest[0] < 0x20 or rest[0] == 0x7F:
                self.seen += 1
                continue
            if not self.utf8 or rest[0] < 0x80:
                if not 0x80 <= rest[0] < 0xA0:
                    self.show(rest[:1].decode("latin-1"), 1)
                self.seen += 1
                continue
            length = 2 if rest[0] < 0xE0 else 3 if rest[0] < 0xF0 else 4
            if len(rest) < length:
                return
            ch = rest[:length].decode("utf-8", "replace")
            self.show(ch, 2 if ch in self.wide else 1)
            self.seen += length

    def show(self, ch, columns):
        """A character shown at the cursor, taking columns; past the right
        edge, on the next line."""
        if self.column > self.width:
            self.column = 1
            self.move_down()
        self.cells[(self.row, self.column)] = ch
        self.column += columns

    def move_down(self):
        if self.row < self.height:
            self.row += 1
            return
        self.cells = {(r - 1, c): ch for (r, c), ch in self.cells.items() if r > 1}

    def erase(self, keep):
        self.cells = {place: ch for place, ch in self.cells.items() if keep(*place)}

    def act(self, sequence):
        """What a sequence does to what is shown and where the cursor is:
        the moves and erasures the start and the give-back use."""
        match = re.fullmatch(rb"\x1b\[([0-9;]*)([@-~])", sequence)
        if match is None:
            return
        numbers = [int(n) if n else 0 for n in match.group(1).split(b";")]
        final, first = match.group(2), numbers[0]
        if final in (b"H", b"f"):
            self.row = min(max(first, 1), self.height)
            self.column = min(max(numbers[1] if len(numbers) > 1 else 1, 1), self.width)
        elif final == b"C":
            self.column = min(self.column + max(first, 1), self.width)
        elif final == b"D":
            self.column = max(self.column - max(first, 1), 1)
        elif final == b"K":
            row, column = self.row, self.column
            self.erase(lambda r, c: r != row or (first == 0 and c < column) or
                       (first == 1 and c > column))
        elif final == b"J":
            row, column = self.row, self.column
            if first == 2:
                self.erase(lambda r, c: False)
            elif first == 0:
                self.erase(lambda r, c: r < row or (r == row and c < column))
        elif final == b"X":
            row, column = self.row, self.column
            self.erase(lambda r, c: r != row or not column <= c < column + max(first, 1))

    def shown_text(self):
        """What it shows, line by line, each line's characters in order."""
        rows = {}
        for (row, column), ch in sorted(self.cells.items()):
            rows.setdefault(row, []).append(ch)
        return ["".join(chars) for _, chars in sorted(rows.items())]

    def answer(self, sequence):
        """Answers a query; whether the terminal knows the sequence."""
        reply = None
        if sequence == b"\x1b[6n":
            reply = b"\x1b[%d;%dR" % (self.row, self.column)
        elif sequence in (b"\x1b[>q", b"\x1b[>0q"):
            if not self.version:
                return False
            reply = b"\x1bP>|" + self.version.encode() + b"\x1b\\"
        elif sequence == b"\x1bP$q q\x1b\\" and self.cursor_style is not None:
            reply = b"\x1bP1$r%d q\x1b\\" % self.cursor_style
        elif sequence.startswith(b"\x1b]12;?") and self.cursor_colour:
            reply = b"\x1b]12;" + self.cursor_colour.encode() + b"\x1b\\"
        elif sequence[:2] in (b"\x1bP", b"\x1b_"):
            return False
        elif sequence[:2] == b"\x1b]":
            return bool(TITLE_SETTING.match(sequence) or (
                self.cursor_colour and re.match(rb"\x1b\](12|112)[;\x07\x1b]", sequence)))
        if reply is not None:
            self.pending.append((time.monotonic() + self.answer_delay, reply))
        return True

    def pump(self, seconds, chunk=65536):
        """Reads what the program writes (unless reading is off), at most
        chunk bytes a read, and sends the answers that are due, for the time
        given; one look at least."""
        deadline = time.monotonic() + seconds
        while True:
            now = time.monotonic()
            for due, reply in [p for p in self.pending if p[0] <= now]:
                self.pending.remove((due, reply))
                os.write(self.master, reply)
            wait = max(0, deadline - now)
            if self.pending:
                wait = min(wait, max(0, min(p[0] for p in self.pending) - now))
            ready, _, _ = select.select([self.master] if self.reading else [], [], [], wait)
            if ready:
                try:
                    self.take_output(os.read(self.master, chunk))
                except OSError:
                    pass
            if time.monotonic() >= deadline:
                return

    def wait_for(self, pattern, timeout=10, start=0):
        """Pumps until pattern (bytes) stands in the output after start;
        gives the offset just past it."""
        deadline = time.monotonic() + timeout
        while True:
            found = self.output.find(pattern, start)
            if found >= 0:
                return found + len(pattern)
            if time.monotonic() > deadline:
                raise AssertionError("no %r within %d s; output ends %r" % (
                    pattern, timeout, self.output[-300:]))
            self.pump(0.02)

    def wait_for_prompt(self):
        """Up to the first prompt, and until the output is quiet."""
        self.wait_for(AMOUNT_PROMPT)
        self.wait_quiet()

    def wait_quiet(self, quiet=0.15, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            length = len(self.output)
            self.pump(quiet)
            if len(self.output) == length:
                return
        raise AssertionError("the output never went quiet")

    def type(self, data):
        os.write(self.master, data)

    def signal(self, number):
        os.kill(self.process.pid, number)

    def wait_exit(self, timeout=10):
        """Pumps until the program ends; its exit code, or minus the signal
        that ended it. Before it is reaped, the bytes it handed to write()
        in all are kept as written."""
        deadline = time.monotonic() + timeout
        while os.waitid(os.P_PID, self.process.pid,
                        os.WEXITED | os.WNOHANG | os.WNOWAIT) is None:
            if time.monotonic() > deadline:
                raise AssertionError("the program did not end within %d s" % timeout)
            self.pump(0.01)
        with open("/proc/%d/io" % self.process.pid) as io:
            self.written = int(re.search(r"wchar: (\d+)", io.read()).group(1))
        self.process.wait()
        self.pump(0.05)  # what it wrote last
        return self.process.returncode

    def errors(self):
        return self.process.stderr.read().decode()

    def settings_unchanged(self):
        return termios.tcgetattr(self.slave) == self.settings_before

    def sequences(self, start=0):
        """The escape sequences in the output from start on."""
        return [m.group() for m in SEQUENCE.finditer(self.output, start)]

