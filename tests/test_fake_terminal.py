"""The program on a terminal that the test plays itself (faketerm): what
the width check at the start makes of terminals that answer late, draw some
glyphs two columns wide or are not in UTF-8, and keys whose timing or bytes
matter."""

import time
import unittest

import tmuxterm
from faketerm import FakeTerminal

CLEAR = b"\x1b[2J"  # the first picture's clearing


class WidthCheck(unittest.TestCase):
    def test_terminals(self):
        # Where the answers say a glyph took two columns, or that the
        # terminal is not in UTF-8, the program gives the terminal back and
        # ends with one line and exit code 1, before anything is drawn; an
        # answer within the wait counts however late in it.
        cases = [
            ("narrow glyphs", 0, "", True, False),
            ("narrow glyphs, answers 100 ms late", 0.1, "", True, False),
            ("Cyrillic and box drawing wide, answers 100 ms late", 0.1, "а╦", True, True),
            ("only box drawing wide", 0, "╦", True, True),
            ("only the Cyrillic letter wide", 0, "а", True, True),
            ("not UTF-8", 0, "", False, True),
        ]
        for name, delay, wide, utf8, refused in cases:
            with self.subTest(name):
                term = FakeTerminal(self, wide=wide, utf8=utf8, answer_delay=delay)
                if refused:
                    self.assertEqual(term.wait_exit(timeout=3), 1)
                    errors = term.errors()
                    self.assertEqual(errors.count("\n"), 1, errors)
                    self.assertIn("UTF-8", errors)
                    self.assertNotIn(CLEAR, term.output)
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
        # E0 81 81 is an overlong form of "A": no key, nothing echoed; the
        # answer typed after it is taken as it stands.
        length = len(term.output)
        term.type(b"\xe0\x81\x81")
        term.pump(0.2)
        self.assertEqual(term.output[length:], b"")
        term.type(b"5\r")
        term.wait_for(tmuxterm.AMOUNT_PROMPT.replace("Исходная величина", "Процентная ставка")
                      .encode(), start=length)
        term.wait_quiet()
        self.assertNotIn(b"A", term.output[length:])


if __name__ == "__main__":
    tmuxterm.main()
