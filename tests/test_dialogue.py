"""The program in a real terminal: one pass of the dialogue, then the end on
a zero amount, with the terminal left as it was found."""

import unittest

import tmuxterm
from tmuxterm import Terminal



class DialogueInTerminal(unittest.TestCase):
    def test_one_pass_and_the_end(self):
        with Terminal() as term:
            term.wait_for_prompt()
            prompt = term.screen()[1][2:21]
            self.assertEqual("".join(c.ch for c in prompt), "Исходная величина: ")
            self.assertIn(prompt[0].fg, range(10, 15))
            self.assertEqual(prompt[0].bg, 0)
            self.assertEqual(term.cursor(), (22, 2, True))
            term.answer("10", "0.5", "100")
            term.wait_for(lambda: "Итоговая" in term.text(5), what="the result")
            result = term.screen()[4]
            self.assertEqual("".join(c.ch for c in result[2:25]), " Итоговая сумма: 16.47 ")
            self.assertTrue(all((c.fg, c.bg) == (15, 1) for c in result[2:25]), result[2:25])
            self.assertEqual((result[25].fg, result[25].bg), (7, 0))
            term.answer("0")
            self.assertEqual(term.wait_exit(), 0)
            self.assertTrue(term.stty_unchanged())
            self.assertEqual(term.text(25).strip(), "")
            self.assertEqual(term.text(7)[2:21], "Исходная величина: ")
            self.assertEqual(term.cursor(), (1, 25, True))

    def test_truecolor_palette(self):
        with Terminal(env={"COLORTERM": "truecolor"}) as term:
            term.wait_for_prompt()
            term.answer("1", "1", "0")
            term.wait_for(lambda: "Итоговая" in term.text(5), what="the result")
            cell = term.screen()[4][3]
            self.assertEqual((cell.fg, cell.bg), (15, 1))  # exactly FFFFFF on 0000AA
            prompt = term.screen()[1][2]
            self.assertIn(prompt.fg, range(10, 15))


if __name__ == "__main__":
    tmuxterm.main()
