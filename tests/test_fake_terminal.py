"""The program on a terminal that the test plays itself (faketerm): what
the width check at the start makes of terminals that answer late, draw some
glyphs two columns wide or are not in UTF-8; what the start's other answers
and the terminal's kind change (the title, the cursor's shape, style and
colour); the give-back after Ctrl-C; and keys whose timing or bytes
matter."""

import re
import time
import unittest

import tmuxterm
from faketerm import FakeTerminal

CLEAR = b"\x1b[2J"  # the first picture's clearing
RATE_PROMPT = "Процентная ставка:".encode()
COUNT_PROMPT = "Сколько раз начислить?:".encode()
# Sequences that set or stack the terminal's title.
TITLE = re.compile(rb"\x1b\][012];|\x1b\[2[23];?\d*t")
SET_CURSOR_COLOUR, OWN_CURSOR_COLOUR = b"\x1b]12;#aaaaaa\x1b\\", b"\x1b]112\x1b\\"
UNDERLINE = b"\x1b[3 q"


def start_long_accrual(term):
    """Answers the dialogue's questions with an accrual of many seconds."""
    term.wait_for_prompt()
    for answer, prompt in ((b"1", RATE_PROMPT), (b"0.0000001", COUNT_PROMPT)):
        term.type(answer + b"\r")
        term.wait_for(prompt)
    term.type(b"2147483647\r")


class StartAnswers(unittest.TestCase):
    def test_what_the_terminal_is_and_answers(self):
        # The title only where the terminal is known to keep a title stack
        # (by its version answer or its environment, with its TERM), never
        # for st or rxvt-unicode, which answer no version query though their
        # terminfo entries can set a title. The cursor's underline where the
        # entry lacks Ss but the terminal is known to shape it or answers
        # DECRQSS for it. The cursor is light grey for the run: where the
        # terminal told its colour, that colour is given back at the end (one
        # it would not be safe to send back, reset to the terminal's default
        # instead); where it did not tell it (mlterm draws the cursor in its
        # black foreground), reset to the default at the end; but not in a
        # terminal that showed the questions as text, which would show these
        # too.
        long_colour = "rgb:" + "c" * 40
        cases = [
            # name, TERM, environment, version, cursor style, cursor colour,
            # shows unknown strings, then: title shown, underline sent, the
            # cursor colour given back with (None: never set)
            ("st", "st-256color", {}, None, None, "rgb:cccc/cccc/cccc", False, False, True,
             b"\x1b]12;rgb:cccc/cccc/cccc\x1b\\"),
            ("rxvt-unicode", "rxvt-unicode-256color", {"COLORTERM": "rxvt-xpm"}, None, None, None,
             False, False, False, OWN_CURSOR_COLOUR),
            ("xterm", "xterm-256color", {}, "XTerm(379)", 2, "rgb:0000/0000/0000", False, True,
             True, b"\x1b]12;rgb:0000/0000/0000\x1b\\"),
            # A colour by its name, of the letters at both ends of each case.
            ("xterm, a named colour", "xterm-256color", {}, "XTerm(379)", 2, "AzureZa", False,
             True, True, b"\x1b]12;AzureZa\x1b\\"),
            ("xterm, a colour too long to send back", "xterm-256color", {}, "XTerm(379)", 2,
             long_colour, False, True, True, OWN_CURSOR_COLOUR),
            ("kitty", "xterm-kitty", {"KITTY_WINDOW_ID": "1"}, "kitty(0.26.5)", None, None,
             False, True, True, OWN_CURSOR_COLOUR),
            ("mlterm", "mlterm", {"MLTERM": "3.9.0"}, None, None, None, False, True, True,
             OWN_CURSOR_COLOUR),
            ("mlterm's answers alone", "mlterm", {}, None, 2, None, False, False, True,
             OWN_CURSOR_COLOUR),
            ("qterminal, which shows the questions", "xterm-256color", {}, None, None, None, True,
             False, True, None),
        ]
        for (name, term_type, env, version, style, colour, shows_unknown,
             titled, underline, given_back) in cases:
            with self.subTest(name):
                term = FakeTerminal(self, env=dict(env, TERM=term_type), version=version,
                                    cursor_style=style, cursor_colour=colour,
                                    shows_unknown=shows_unknown)
                start_long_accrual(term)
                term.pump(1.6)  # the progress shows after a second
                term.type(b"\x03")
                self.assertEqual(term.wait_exit(), 255)
                self.assertEqual(bool(TITLE.search(term.output)), titled)
                if titled:
                    self.assertIn(b"accrue: ", term.output)
                    self.assertTrue(term.output.rstrip(b"\r\n").endswith(b"\x1b[23;0t"))
                self.assertEqual(UNDERLINE in term.output, underline)
                self.assertEqual(SET_CURSOR_COLOUR in term.output, given_back is not None)
                for back in (OWN_CURSOR_COLOUR, b"\x1b]12;r"):
                    self.assertEqual(term.output.count(back), int(bool(given_back) and
                                                              given_back.startswith(back)), back)
                if given_back:  # set with the first picture, given back at the end
                    self.assertLess(term.output.index(SET_CURSOR_COLOUR), term.output.index(CLEAR))
                    self.assertGreater(term.output.index(given_back), term.output.rindex(b"^C"))
                self.assertFalse([line for line in term.shown_text() if "12;" in line],
                                 term.shown_text())
                term.close()


class GiveBack(unittest.TestCase):
    def test_no_cancel_after_whole_frames(self):
        # Ctrl-C at a prompt: every frame went out whole, so the give-back
        # has no CAN, which some terminals draw as a glyph.
        term = FakeTerminal(self)
        term.wait_for_prompt()
        term.type(b"12\x03")
        self.assertEqual(term.wait_exit(), 255)
        self.assertIn(b"^C", term.output)
        self.assertNotIn(b"\x18", term.output)


class CursorStyleGivenBack(unittest.TestCase):
    def test_every_style_answered(self):
        # The style the terminal answered comes back at the end, 6 (a steady
        # bar) the last of them; one past them, the terminal's default.
        for style, back in ((1, 1), (6, 6), (7, 0)):
            with self.subTest(style=style):
                term = FakeTerminal(self, cursor_style=style)
                term.wait_for_prompt()
                term.type(b"\x03")
                self.assertEqual(term.wait_exit(), 255)
                give_back = term.output[term.output.rindex(b"^C"):]
                self.assertEqual(re.findall(rb"\x1b\[(\d) q", give_back), [b"%d" % back])
                term.close()


class WidthCheck(unittest.TestCase):
    def test_terminals(self):
        # Where the answers say a glyph took two columns, or that the
        # terminal is not in UTF-8, the program gives the terminal back and
        # ends with one line and exit code 1, before anything is drawn; an
        # answer within the wait counts however late in it. The refusal
        # sends nothing after the probe, which erased its own line: the
        # cursor's style and colour, never changed, are left as they were.
        # A terminal in an 8-bit code gets its message in plain ASCII, which
        # it can show; the others the message that names the wide glyphs,
        # in the locale's language (C.UTF-8 unless told). A terminal that
        # shows the start's other questions as text is measured all the same,
        # and shows nothing of them after.
        answering = {"version": "XTerm(379)", "cursor_style": 2, "cursor_colour": "rgb:0/0/0"}
        cases = [
            ("narrow glyphs", 0, "", True, None, {}, None),
            ("narrow glyphs, answers 100 ms late", 0.1, "", True, None, {}, None),
            ("Cyrillic and box drawing wide, answers 100 ms late", 0.1, "а╦", True, None, {},
             "wide ambiguous-width"),
            ("only box drawing wide", 0, "╦", True, None, {}, "wide ambiguous-width"),
            ("only the Cyrillic letter wide", 0, "а", True, None, {}, "wide ambiguous-width"),
            ("only box drawing wide, in Russian", 0, "╦", True, "ru_RU.UTF-8", {}, "широкие"),
            ("wide, answering every question", 0, "а╦", True, None, answering,
             "wide ambiguous-width"),
            ("not UTF-8", 0, "", False, None, {}, "ASCII"),
            ("not UTF-8, in Russian", 0, "", False, "ru_RU.UTF-8", {}, "ASCII"),
            ("showing the questions, narrow glyphs", 0, "", True, None,
             {"shows_unknown": True}, None),
            ("showing the questions, answers 100 ms late", 0.1, "", True, None,
             {"shows_unknown": True, "cursor_style": 2}, None),
            ("showing the questions, wide", 0, "а╦", True, None, {"shows_unknown": True},
             "wide ambiguous-width"),
        ]
        for name, delay, wide, utf8, lang, answers, message in cases:
            with self.subTest(name):
                term = FakeTerminal(self, wide=wide, utf8=utf8, answer_delay=delay,
                                    env={"LANG": lang} if lang else None, **answers)
                if message:
                    self.assertEqual(term.wait_exit(timeout=3), 1)
                    errors = term.errors()
                    self.assertEqual(errors.count("\n"), 1, errors)
                    self.assertIn("UTF-8", errors)
                    if message == "ASCII":
                        self.assertTrue(errors.isascii(), errors)
                    else:
                        self.assertIn(message, errors)
                    self.assertNotIn(CLEAR, term.output)
                    self.assertTrue(term.output.endswith(b"\x1b[6n\r\x1b[K"), term.output)
                    self.assertEqual(term.shown_text(), [])
                    self.assertTrue(term.settings_unchanged())
                else:
                    term.wait_for(CLEAR, timeout=5)
                    self.assertIsNone(term.process.poll())
                term.close()


class Keys(unittest.TestCase):
    def test_lone_escape_and_an_overlong_character(self):
        term = FakeTerminal(self)
        term.wait_for_prompt()
        # A lone Esc erases the typed line once no byte has followed it for
        # the decoder's wait: the screen changes within about 30 ms. The
        # best of three, against a busy machine.
        times = []
        for _ in range(3):
            term.type(b"123")
            term.wait_quiet()
            length = len(term.output)
            started = time.monotonic()
            term.type(b"\x1b")
            while len(term.output) == length and time.monotonic() - started < 2:
                term.pump(0.001)
            times.append(time.monotonic() - started)
            term.wait_quiet()
        print("a lone Esc erased the line after %s ms" % ["%.0f" % (t * 1000) for t in times])
        self.assertLess(min(times), 0.05)
        # E0 81 81 is an overlong form of "A", E0 90 90 one of the Cyrillic
        # "А": no key, nothing echoed; the answer typed after it is taken as
        # it stands.
        for overlong, letter in ((b"\xe0\x81\x81", b"A"), (b"\xe0\x90\x90", "А".encode())):
            with self.subTest(overlong=overlong):
                length = len(term.output)
                term.type(overlong)
                term.pump(0.2)
                self.assertEqual(term.output[length:], b"")
                term.type(b"5\r")
                term.wait_for((RATE_PROMPT if letter == b"A" else COUNT_PROMPT), start=length)
                term.wait_quiet()
                self.assertNotIn(letter, term.output[length:])


if __name__ == "__main__":
    tmuxterm.main()
