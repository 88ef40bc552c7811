"""Every code page 866 byte and every colour pair as a real terminal shows
them, read back from tmux; the expected glyphs come from Python's codec."""

import unittest

import tmuxterm
from tmuxterm import Terminal, glyph_of



class GlyphsInTerminal(unittest.TestCase):
    def check(self, env):
        with Terminal(env=env) as term:
            term.wait_for(lambda: term.cursor()[:2] == (10, 20), what="the glyph screen")
            screen = term.screen()
            for code in range(256):
                cell = screen[code // 80][code % 80]
                attr = code & 0x7F
                self.assertEqual(cell.ch, glyph_of(code), "code %#x" % code)
                self.assertEqual(cell.fg, attr & 15, "code %#x" % code)
                self.assertEqual(cell.bg, attr >> 4, "code %#x" % code)
            # Blank cells after them are light grey on black, not the defaults.
            self.assertEqual((screen[10][0].fg, screen[10][0].bg), (7, 0))
            self.assertEqual(term.cursor(), (10, 20, True))
            term.send("Enter")
            self.assertEqual(term.wait_exit(), 0)
            self.assertTrue(term.stty_unchanged())

    def test_sixteen_colours(self):
        self.check({})

    def test_truecolor(self):
        self.check({"COLORTERM": "truecolor"})


if __name__ == "__main__":
    tmuxterm.main()
