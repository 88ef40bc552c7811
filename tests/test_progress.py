"""A long accrual shows its progress in the terminal's title, and the
terminal's own title comes back once it ends, however it ends; the screen
itself does not change."""

import re
import shlex
import time
import unittest

import tmuxterm
from tmuxterm import Terminal

PROGRESS = re.compile(r"^accrue: \d{1,2} % · \d+ s$")


def titled_program():
    """The program under test, started with a title of the shell's own."""
    return "sh -c %s" % shlex.quote("printf '\\033]2;shell title\\007'; exec %s" %
                                    shlex.quote(tmuxterm.PROGRAM))


class ProgressInTheTitle(unittest.TestCase):
    def start(self):
        term = Terminal(titled_program())
        self.addCleanup(term.close)
        term.wait_for_prompt()
        self.assertEqual(term.title(), "shell title")
        return term

    def test_shown_while_it_runs_and_given_back_after_ctrl_c(self):
        term = self.start()
        term.answer("1", "0.0000001", "2147483647")
        term.wait_for(lambda: "Сколько раз" in term.text(4), what="the count's echo")
        screen = term.texts()
        deadline = time.monotonic() + 4
        while not PROGRESS.match(term.title()) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertRegex(term.title(), PROGRESS)
        first = term.title()
        time.sleep(1.5)
        self.assertNotEqual(term.title(), first, "the progress did not move on")
        self.assertEqual(term.texts(), screen)
        term.send("C-c")
        self.assertEqual(term.wait_exit(), 255)
        self.assertEqual(term.title(), "shell title")

    def test_given_back_when_it_ends(self):
        term = self.start()
        term.answer("1", "0.0000001", "300000000")
        deadline = time.monotonic() + 4
        while not PROGRESS.match(term.title()) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertRegex(term.title(), PROGRESS)
        term.wait_for(lambda: "Итоговая" in term.text(5), timeout=30, what="the result")
        self.assertEqual(term.title(), "shell title")
        term.answer("0")
        self.assertEqual(term.wait_exit(), 0)


if __name__ == "__main__":
    tmuxterm.main()
