"""The program on terminals as people leave and set them: keys typed in a
hurry or arriving slowly, modes an earlier program left on, the interrupt
character switched off, terminal types that cannot show the screen or lack
a scroll region, narrow windows, and output that is full when the program
gives the terminal back."""

import fcntl
import os
import pty
import select
import shlex
import signal
import struct
import termios
import time
import unittest

import faketerm
import test_opening
import tmuxterm
from test_cli import LOCALES
from tmuxterm import AMOUNT_PROMPT, Terminal

RATE_PROMPT = "Процентная ставка:"
# The one line for a terminal that cannot place the cursor, in each language.
UNUSABLE_TERMINAL = {
    "en": "accrue: a terminal of this type (TERM) cannot place the cursor on the screen",
    "ru": "accrue: терминал этого типа (TERM) не умеет ставить курсор в нужное место экрана",
}


def wrapped(before, after=":"):
    """A command that runs shell code, the program, more shell code, and
    ends with the program's exit code. Like the terminal's own wrapper it
    outlives a Ctrl-C, which the program does not inherit."""
    return "sh -c " + shlex.quote(f"trap : INT; {before}; {shlex.quote(tmuxterm.PROGRAM)}; "
                                  f"code=$?; {after}; exit $code")


class Keys(tmuxterm.TerminalTest):
    def assert_amount_taken(self, term, amount):
        term.wait_for(lambda: RATE_PROMPT in term.text(3), what="the rate prompt")
        self.assertEqual(term.text(2)[2:21 + len(amount) + 2], AMOUNT_PROMPT + " " + amount + "  ")

    def test_esc_and_a_digit_in_one_burst(self):
        # Esc erases the answer; the digit right behind it is typed.
        term = self.start()
        term.type("12")
        term.send("Escape", "5")
        term.send("Enter")
        self.assert_amount_taken(term, "5")

    def test_sequence_arriving_slowly(self):
        # A cursor key's sequence whose last bytes come 150 ms later is
        # still read whole and dropped, not typed.
        term = self.start()
        term.type("1")
        term.send("Escape", "[", "1")
        time.sleep(0.15)
        term.send("5", "~")
        term.send("Enter")
        self.assert_amount_taken(term, "1")

    def test_ctrl_c_with_the_interrupt_character_off(self):
        # After `stty intr undef` Ctrl-C still ends the program as the break
        # key, at a prompt and during a long accrual, and the terminal's
        # settings come back as they were.
        for during_accrual in (False, True):
            with self.subTest(during_accrual=during_accrual):
                term = Terminal(command=wrapped("stty intr undef", "stty intr ^C"))
                self.addCleanup(term.close)
                term.wait_for_prompt()
                if during_accrual:
                    term.answer("1", "0.0000001", "2147483647")
                    time.sleep(1.0)
                    self.assertIsNone(term.exit_code(), "the accrual ended before the break")
                else:
                    term.type("12")
                term.send("C-c")
                self.assertEqual(term.wait_exit(timeout=5), 255)
                self.assertTrue(term.stty_unchanged(), "terminal settings changed")
                if during_accrual:
                    self.assertEqual(term.text(5 - 1)[2:4], "^C")
                else:
                    self.assertEqual(term.text(2 - 1)[2:25], AMOUNT_PROMPT + " 12^C")
                term.close()


class TerminalStates(unittest.TestCase):
    def test_modes_left_on_by_an_earlier_program(self):
        # Insert mode, origin mode, autowrap off, DEC line drawing in G0 and
        # G1 and G1 in use: the opening comes out as on a fresh terminal.
        modes = r"printf '\033[4h\033[?6h\033[?7l\033(0\033)0\016'"
        for _ in range(5):
            with Terminal(command=wrapped(modes)) as term:
                term.wait_for_prompt()
                screen = term.screen()
                layout = test_opening.OpeningInTerminal.read_layout(self, screen)
                if layout is None:
                    continue  # two pieces share a colour this run
                self.assertEqual(layout, test_opening.LAYOUT)
                for row, line in enumerate(test_opening.PANEL, start=8):
                    self.assertEqual(term.text(row)[69:69 + len(line)], line)
                self.assertEqual(term.cursor(), (22, 2, True))
                return
        self.fail("no run with every piece in a colour of its own")

    def test_keypad_mode_left_on_by_an_earlier_program(self):
        # Application keypad mode (ESC =) is off while the program runs, so
        # that the keypad's digits come as digits, and stays off after it.
        with Terminal(command=wrapped(r"printf '\033='")) as term:
            keypad = lambda: term.tmux("display-message", "-p", "#{keypad_flag}").strip()  # noqa: E731
            term.wait_for_prompt()
            self.assertEqual(keypad(), "0")
            term.answer("0")
            self.assertEqual(term.wait_exit(), 0)
            self.assertEqual(keypad(), "0")

    def test_terminal_types(self):
        # One that cannot address the cursor: a one-line error and exit 1,
        # nothing else on the terminal. One that terminfo does not know: the
        # baseline, and the opening as usual. One without a scroll region or
        # line insertion: the same screen, drawn without them.
        for lang, language in LOCALES:
            with self.subTest(lang=lang), Terminal(env={"TERM": "dumb", "LANG": lang}) as term:
                self.assertEqual(term.wait_exit(), 1)
                rows = [row.rstrip() for row in term.texts()]
                self.assertEqual(rows[0], UNUSABLE_TERMINAL[language])
                self.assertEqual([row for row in rows[1:] if row], [])
        screens = {}
        for name in ("xterm-256color", "accrue-unknown-terminal", "pcansi"):
            with Terminal(env={"TERM": name}) as term:
                term.wait_for_prompt()
                # Enough passes to scroll the dialogue's window.
                for _ in range(6):
                    term.answer("10", "5", "1")
                    time.sleep(0.1)
                term.wait_for(lambda: sum("10.50" in row for row in term.texts()) >= 4,
                              what="the results")
                time.sleep(0.3)
                screens[name] = [row[2:67] for row in term.texts()[1:24]]
        self.assertEqual(screens["accrue-unknown-terminal"], screens["xterm-256color"])
        self.assertEqual(screens["pcansi"], screens["xterm-256color"])

    def test_size_notice_in_narrow_windows(self):
        # The notice in full where it fits, else shorter, wrapped at its
        # spaces; the size asked for is there whole from 20 columns on, and
        # below that where it fits; in less, as much as fits. In the
        # language of the locale.
        notices = {
            "ru": [(79, 25, ["Увеличьте окно терминала: нужно не меньше 80 × 25"]),
                   (40, 10, ["Увеличьте окно терминала: нужно не", "меньше 80 × 25"]),
                   (20, 3, ["Увеличьте окно", "терминала: нужно не", "меньше 80 × 25"]),
                   (20, 2, ["Нужно окно не меньше", "80 × 25"]),
                   (20, 1, ["Нужно 80 × 25"]),
                   (12, 4, ["Нужно окно", "не меньше", "80 × 25"]),
                   (6, 3, ["Нужно"])],
            "en": [(79, 25, ["Make the terminal window larger: it needs at least 80 × 25"]),
                   (40, 10, ["Make the terminal window larger: it", "needs at least 80 × 25"]),
                   (20, 3, ["The window needs at", "least 80 × 25"]),
                   (20, 1, ["Needs 80 × 25"]),
                   (12, 4, ["The window", "needs at", "least", "80 × 25"]),
                   (6, 3, ["Needs"])],
        }
        for lang, language in LOCALES:
            for width, height, shown in notices[language]:
                with self.subTest(lang=lang, width=width, height=height):
                    with Terminal(width=width, height=height, env={"LANG": lang}) as term:
                        term.wait_for(lambda: term.text(1).strip(), what="the notice")
                        time.sleep(0.2)
                        rows = [row.rstrip() for row in term.texts()]
                        self.assertEqual([row for row in rows if row], shown)
                        self.assertFalse(term.cursor()[2], "cursor shown over the notice")


class GiveBack(unittest.TestCase):
    """Standard output non-blocking, as a terminal shared with another
    program may leave it, and full: the bytes that give the terminal back
    wait for room, but not for ever."""

    def spawn(self):
        master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        os.set_blocking(slave, False)  # the open file, which the program shares
        env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8")
        env.pop("COLORTERM", None)
        pid = os.posix_spawn(tmuxterm.PROGRAM, [tmuxterm.PROGRAM], env, setsid=True,
                             file_actions=[(os.POSIX_SPAWN_DUP2, slave, fd) for fd in (0, 1, 2)])
        os.close(slave)
        self.addCleanup(os.close, master)
        return pid, master

    def read_for(self, fd, seconds):
        data, deadline = b"", time.monotonic() + seconds
        while time.monotonic() < deadline:
            ready, _, _ = select.select([fd], [], [], max(0, deadline - time.monotonic()))
            if not ready:
                break
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                break
            if not chunk:
                break
            data += chunk
        return data

    def fill_output(self, pid, master):
        """Up to the first prompt, then redraws unread until the output is
        full and the program waits to write."""
        seen = b""
        while AMOUNT_PROMPT.encode() not in seen:
            seen += self.read_for(master, 5)
        for _ in range(6):
            os.kill(pid, signal.SIGWINCH)
            time.sleep(0.05)
        return seen

    def test_give_back_waits_for_room(self):
        pid, master = self.spawn()
        seen = self.fill_output(pid, master)
        os.kill(pid, signal.SIGTERM)
        time.sleep(0.1)
        output = seen + self.read_for(master, 2)
        _, status = os.waitpid(pid, 0)
        self.assertEqual(os.WTERMSIG(status), signal.SIGTERM)
        # The frame cut short has its update ended, and where it was cut
        # inside a sequence or a character, that is cancelled (CAN) first;
        # the colours are reset before the line feed below the picture can
        # scroll.
        give_back = output.rindex(b"\x1b[?2026l\x1b[0m")
        cancelled = output[give_back - 1:give_back] == b"\x18"
        frame = output[output.rindex(b"\x1b[?2026h", 0, give_back):give_back - cancelled]
        self.assertEqual(cancelled, faketerm.ends_inside_sequence(frame), frame[-40:])
        self.assertTrue(output.endswith(b"\x1b[?25h\x1b[0 q\x1b[r\x1b[25;1H\r\n"),
                        output[-60:])

    def test_give_back_ends_where_nothing_is_read(self):
        pid, master = self.spawn()
        self.fill_output(pid, master)
        started = time.monotonic()
        os.kill(pid, signal.SIGTERM)
        deadline = started + 3
        while time.monotonic() < deadline and os.waitpid(pid, os.WNOHANG) == (0, 0):
            time.sleep(0.02)
        self.assertLess(time.monotonic() - started, 2, "the program waited for the terminal")


if __name__ == "__main__":
    tmuxterm.main()
