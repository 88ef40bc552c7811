"""The ways out by signal on a terminal that the test plays itself
(faketerm), where the timing and the bytes are what is measured: the
break key while the terminal reads slowly."""

import os
import signal
import time
import unittest

import tmuxterm
from faketerm import FakeTerminal

BEGIN, END = b"\x1b[?2026h", b"\x1b[?2026l"  # a synchronized update's marks
CANCEL = b"\x18"


def writing(pid):
    """Whether the process waits in write() to standard output."""
    with open("/proc/%d/syscall" % pid) as f:
        return f.read().split()[:2] == ["1", "0x1"]


class CtrlCDuringAFrame(unittest.TestCase):
    def test_nothing_thrown_away_and_every_update_ended(self):
        # The terminal stops reading during the opening while redraws pile
        # up, until the program waits in the middle of a frame; Ctrl-C is
        # typed, and the terminal reads on, slowly. The line discipline
        # throws none of the queued output away (the program counted every
        # byte it wrote), every synchronized update begun is ended, and the
        # give-back ends one of its own.
        term = FakeTerminal(self)
        term.wait_for(BEGIN)
        term.reading = False
        redraws = 0
        while not writing(term.process.pid):
            self.assertLess(redraws, 200, "the output never filled")
            term.signal(signal.SIGWINCH)
            redraws += 1
            time.sleep(0.01)
        time.sleep(0.05)
        self.assertTrue(writing(term.process.pid))
        print("output full after %d redraws, %d bytes read" % (redraws, len(term.output)))
        term.type(b"\x03")
        deadline = time.monotonic() + 10
        while os.waitid(os.P_PID, term.process.pid,
                        os.WEXITED | os.WNOHANG | os.WNOWAIT) is None:
            self.assertLess(time.monotonic(), deadline, "the program did not end")
            term.reading = True
            term.pump(0, chunk=2048)
            time.sleep(0.002)
        self.assertEqual(term.wait_exit(), 255)
        # Beside the terminal, the program wrote a byte into its own pipe
        # for each signal it caught.
        self.assertLessEqual(len(term.output), term.written)
        self.assertGreaterEqual(len(term.output), term.written - (redraws + 1))
        marks = [m for m in term.sequences() if m in (BEGIN, END)]
        for before, after in zip(marks, marks[1:]):
            self.assertFalse(before == after == BEGIN, "an update left open")
        self.assertEqual(marks[-1], END)
        last = term.output.rindex(BEGIN)
        closing = term.output.index(END, last)
        if CANCEL not in term.output[last:closing]:  # the last frame whole
            self.assertIn(END, term.output[closing + len(END):], "the give-back ends none")
        self.assertTrue(term.settings_unchanged())


if __name__ == "__main__":
    tmuxterm.main()
