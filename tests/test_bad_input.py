"""Bad input in bulk on a real terminal: a huge paste, binary bytes and
broken escape sequences, thousands of rejected tokens. The dialogue goes on,
nothing crashes, memory does not grow."""

import time
import unittest

import tmuxterm
from tmuxterm import Terminal



def resident_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError("no VmRSS")


class BadInputInBulk(unittest.TestCase):
    def test_the_dialogue_survives_it(self):
        with Terminal() as term:
            term.wait_for_prompt()
            pid = term.program_pid()
            # 10,000 characters at once: 126 are kept and echoed.
            term.type("7" * 10000)
            term.wait_for(lambda: term.text(4)[2:17] == "7" * 15, what="the echo")
            time.sleep(0.5)
            # 46 after the prompt, 65 on the next row, 15 on the one after.
            self.assertEqual(term.text(2)[21:67], "7" * 46)
            self.assertEqual(term.text(3)[2:67], "7" * 65)
            self.assertEqual(term.text(4)[2:67], "7" * 15 + " " * 50)
            self.assertEqual(term.cursor(), (18, 4, True))
            term.send("Enter")
            term.wait_for(lambda: "Процентная ставка:" in term.text(5), what="the rate prompt")
            # Binary bytes and unfinished escape sequences are dropped.
            term.send("-H", "00", "01", "02", "ff", "fe", "c0", "80", "1b", "5b", "31", "3b")
            term.send("-H", "1b", "4f", "1b", "5b", "5b", "e2", "82")
            time.sleep(0.2)
            self.assertEqual(term.text(5)[2:67].rstrip(), "Процентная ставка:")
            # Two thousand rejected tokens, then a valid rate and count;
            # memory is measured once every path has run, then at the end.
            def reject(lines):
                for _ in range(lines):
                    term.type("x " * 50)
                    term.send("Enter")
                # Each rejected token writes the error line straight after its
                # prompt, wrapping; the last prompt waits on the bottom row.
                term.wait_for(lambda: term.text(23)[2:8] == "е раз:" and
                              term.text(24)[2:21] == "Процентная ставка: " and
                              term.cursor() == (22, 24, True), timeout=60,
                              what="the error lines")
                time.sleep(0.5)
            reject(8)
            time.sleep(1)
            before = resident_kib(pid)
            reject(32)
            self.assertLessEqual(resident_kib(pid), before + 16)
            term.answer("5")
            term.wait_for(lambda: any("Сколько раз" in term.text(r) for r in range(2, 25)),
                          timeout=60, what="the count prompt")
            term.answer("1")
            term.wait_for(lambda: any("Итоговая сумма" in term.text(r) for r in range(2, 25)),
                          what="the result")
            result = next(term.text(r) for r in range(2, 25) if "Итоговая" in term.text(r))
            # 64 sevens (the token cut at 64) accrued at 5 % once.
            self.assertIn(" Итоговая сумма:  8.16666666666666", result)
            self.assertIn("E+0063 ", result)
            term.answer("0")
            self.assertEqual(term.wait_exit(), 0)
            self.assertTrue(term.stty_unchanged())


if __name__ == "__main__":
    tmuxterm.main()
