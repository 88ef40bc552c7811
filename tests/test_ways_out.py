"""Every way out of the program on a real terminal: the terminal settings
are as they were before it started, the cursor is shown, and the exit code
is the one that way gives."""

import os
import shlex
import signal
import subprocess
import time
import unittest

import tmuxterm
from tmuxterm import AMOUNT_PROMPT, Terminal


class WaysOut(tmuxterm.TerminalTest):
    def start_too_small(self):
        term = Terminal(height=24)
        self.addCleanup(term.close)
        term.wait_for(lambda: "80 × 25" in term.text(1), what="the size notice")
        return term

    def assert_restored(self, term, code):
        self.assertEqual(term.wait_exit(), code)
        self.assertTrue(term.stty_unchanged(), "terminal settings changed")
        self.assertTrue(term.cursor()[2], "cursor left hidden")

    def assert_below_picture(self, term):
        """After any way out but a zero amount the shell goes on at the start
        of a line of its own below the picture; on a terminal of 25 rows the
        picture has moved up by one row for it."""
        self.assertEqual(term.cursor()[:2], (1, 25))
        self.assertEqual(term.text(25).strip(), "")
        self.assertTrue(term.text(24).strip(), "the picture's bottom row is gone")

    def test_zero_amount(self):
        term = self.start()
        term.answer("0")
        self.assert_restored(term, 0)

    def test_runtime_error_205(self):
        term = self.start()
        term.answer("1E300", "1E300", "100")
        self.assert_restored(term, 205)
        self.assert_below_picture(term)
        self.assertEqual(term.text(5 - 1)[2:33], "Runtime error 205 at 0000:0010.")

    def test_ctrl_c_at_a_prompt(self):
        term = self.start()
        term.type("12")
        # The break comes as a signal, ahead of keys not yet read.
        term.wait_for(lambda: term.text(2)[2:23] == AMOUNT_PROMPT + " 12", what="the echo")
        term.send("C-c")
        self.assert_restored(term, 255)
        self.assert_below_picture(term)
        self.assertEqual(term.text(2 - 1)[2:25], "Исходная величина: 12^C")

    def test_ctrl_c_during_a_long_accrual(self):
        term = self.start()
        term.answer("1", "0.0000001", "2147483647")
        time.sleep(1.0)
        self.assertIsNone(term.exit_code(), "the accrual ended before the break")
        started = time.monotonic()
        term.send("C-c")
        self.assert_restored(term, 255)
        self.assertLess(time.monotonic() - started, 3.0)
        self.assert_below_picture(term)
        self.assertEqual(term.text(5 - 1)[2:4], "^C")

    def test_termination_signals(self):
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
            with self.subTest(signal=sig.name):
                term = self.start()
                os.kill(term.program_pid(), sig)
                # The shell reports a death by signal as 128 + its number.
                self.assert_restored(term, 128 + sig)
                self.assert_below_picture(term)
                term.close()

    def test_suspend_and_resume(self):
        term = self.start(job_control=True)
        term.type("10")
        term.send("C-z")
        term.wait_for(lambda: any("Stopped" in term.text(r) or "stopped" in term.text(r)
                                  for r in range(1, 26)), what="the shell's job report")
        self.assertTrue(term.cursor()[2])
        term.type("fg")
        term.send("Enter")
        # The whole screen comes back, the typed 10 with it and the shell's
        # lines gone, and the dialogue goes on.
        def redrawn():
            rows = [term.text(r) for r in range(1, 26)]
            shell = any("Stopped" in row or "fg" in row or "stty" in row for row in rows)
            return not shell and rows[1][2:23] == "Исходная величина: 10" and \
                term.cursor() == (24, 2, True)
        term.wait_for(redrawn, what="the redrawn screen")
        # Raw mode is back: Esc reaches the line editor at once and erases
        # the answer, which cooked mode would have held back and echoed.
        term.send("Escape")
        term.wait_for(lambda: term.text(2)[2:24] == "Исходная величина:    " and
                      term.cursor() == (22, 2, True), what="the answer erased")
        term.answer("10")
        term.wait_for(lambda: "Процентная ставка:" in term.text(3), what="the rate prompt")
        term.answer("5", "1")
        term.wait_for(lambda: "10.50" in term.text(5), what="the result")
        term.answer("0")
        self.assert_restored(term, 0)

    def test_resize_to_too_small_and_back(self):
        term = self.start()
        term.answer("10")
        term.wait_for(lambda: "Процентная ставка:" in term.text(3), what="the rate prompt")
        before = [term.text(r) for r in range(1, 26)]
        term.resize(80, 24)
        term.wait_for(lambda: "80" in term.text(1) and "25" in term.text(1), what="the size notice")
        term.answer("5")  # typed while the notice stands: not lost
        term.resize(80, 25)
        term.wait_for(lambda: "Сколько раз" in term.text(4), what="the redrawn screen")
        after = [term.text(r) for r in range(1, 26)]
        self.assertEqual(after[:2], before[:2])
        self.assertEqual(after[2][2:22], "Процентная ставка: 5")
        self.assertEqual(after[3][2:26], "Сколько раз начислить?: ")
        term.answer("0")
        term.wait_for(lambda: "Итоговая" in term.text(5), what="the result")
        term.answer("0")
        self.assert_restored(term, 0)

    def test_too_small_from_the_start_holds_the_opening(self):
        term = self.start_too_small()
        term.answer("7")  # typed while only the notice shows: kept
        time.sleep(3.5)  # longer than the whole opening
        self.assertNotIn(AMOUNT_PROMPT, "".join(term.text(r) for r in range(1, 25)))
        term.resize(80, 25)
        resized = time.monotonic()
        term.wait_for(lambda: "Процентная ставка:" in term.text(3), what="the rate prompt")
        self.assertGreater(time.monotonic() - resized, 2.3, "the opening did not play in full")
        self.assertEqual(term.text(2)[2:22], AMOUNT_PROMPT + " 7")
        term.answer("0")
        term.answer("0")
        term.wait_for(lambda: "Итоговая" in term.text(5), what="the result")
        term.answer("0")
        self.assert_restored(term, 0)

    def test_ctrl_c_while_too_small(self):
        term = self.start_too_small()
        term.send("C-c")
        self.assert_restored(term, 255)
        self.assertEqual(term.cursor()[:2], (1, 2), "the shell would go on after the notice")

    def test_without_a_controlling_terminal(self):
        # Under setsid the terminal is not the program's controlling one: its
        # Ctrl-C and Ctrl-Z would signal the shell's processes, not the
        # program. Ctrl-Z stops nothing, the dialogue goes on, and Ctrl-C
        # ends the program as the break key, during an accrual too.
        term = self.start(command="setsid -w " + shlex.quote(tmuxterm.PROGRAM))
        term.send("C-z")
        term.answer("10", "5", "1")
        term.wait_for(lambda: "10.50" in term.text(5), what="the result")
        term.answer("1", "0.0000001", "2147483647")
        time.sleep(1.0)
        self.assertIsNone(term.exit_code(), "the accrual ended before the break")
        term.send("C-c")
        self.assert_restored(term, 255)
        self.assertEqual(term.text(10 - 1)[2:4], "^C")

    def test_terminal_closing_under_the_program(self):
        term = self.start()
        pid = term.program_pid()
        term.close()
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            try:
                os.kill(pid, 0)
            except ProcessLookupError:
                break
            time.sleep(0.1)
        else:
            self.fail("the program is still running after its terminal closed")


class NoTerminal(unittest.TestCase):
    def test_not_a_terminal(self):
        result = subprocess.run([tmuxterm.PROGRAM], stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=10)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(result.stderr.count(b"\n"), 1)


if __name__ == "__main__":
    tmuxterm.main()
