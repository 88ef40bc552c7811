"""The ways out by signal on a terminal that the test plays itself
(faketerm), where the timing and the bytes are what is measured: every
signal that ends a process, the ways out while the terminal has stopped
reading, and the break key while it reads slowly."""

import os
import signal
import time
import unittest

import tmuxterm
from faketerm import FakeTerminal

BEGIN, END = b"\x1b[?2026h", b"\x1b[?2026l"  # a synchronized update's marks
CANCEL = b"\x18"


def writing(pid):
    """Whether the process waits for the display to take its bytes: in
    write() to standard output, or polling for room on a descriptor of its
    own that does not block (the other waits are ppoll)."""
    with open("/proc/%d/syscall" % pid) as f:
        call = f.read().split()
    return call[:2] == ["1", "0x1"] or call[:1] == ["7"]


def fill_output(test, term):
    """Stops reading and has the program redraw until it waits for the
    display to take its bytes, in the middle of a frame."""
    term.wait_for(BEGIN)
    term.reading = False
    redraws = 0
    while not writing(term.process.pid):
        test.assertLess(redraws, 200, "the output never filled")
        term.signal(signal.SIGWINCH)
        redraws += 1
        time.sleep(0.01)
    time.sleep(0.05)
    test.assertTrue(writing(term.process.pid))
    return redraws


# Every signal whose default action ends a process, but the crash signals
# and SIGKILL: SIGINT is the break key, which ends the program with 255.
ENDING_SIGNALS = [signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1, signal.SIGUSR2,
                  signal.SIGALRM, signal.SIGVTALRM, signal.SIGPROF, signal.SIGXCPU,
                  signal.SIGXFSZ, signal.SIGPWR, signal.SIGSYS, signal.SIGTRAP, signal.SIGIO,
                  signal.SIGSTKFLT, signal.SIGPIPE, *range(signal.SIGRTMIN, signal.SIGRTMAX + 1)]


class EveryEndingSignal(unittest.TestCase):
    def test_terminal_given_back_and_the_program_ended_by_the_signal(self):
        for number in ENDING_SIGNALS:
            with self.subTest(signal=number):
                term = FakeTerminal(self)
                term.wait_for(END)  # the first frame is out
                term.signal(number)
                self.assertEqual(term.wait_exit(timeout=3), -number)
                self.assertTrue(term.settings_unchanged(), "raw mode left on")
                # The give-back: the cursor shown, on a line below the picture.
                self.assertIn(b"\x1b[?25h", term.output[-80:])
                self.assertIn(b"\x1b[25;1H", term.output[-80:])
                term.close()


class StoppedReading(unittest.TestCase):
    def test_every_way_out_within_a_second(self):
        # The terminal reads nothing more once the program waits in the
        # middle of a frame; each signal ends it within a second all the
        # same, its settings given back.
        for number, code in [(signal.SIGTERM, -signal.SIGTERM), (signal.SIGHUP, -signal.SIGHUP),
                             (signal.SIGQUIT, -signal.SIGQUIT), (signal.SIGINT, 255)]:
            with self.subTest(signal=number):
                term = FakeTerminal(self)
                fill_output(self, term)
                started = time.monotonic()
                term.signal(number)
                while os.waitid(os.P_PID, term.process.pid,
                                os.WEXITED | os.WNOHANG | os.WNOWAIT) is None:
                    self.assertLess(time.monotonic() - started, 3, "the program did not end")
                    time.sleep(0.005)
                took = time.monotonic() - started
                print("%s: ended %.0f ms after the signal" % (signal.Signals(number).name,
                                                               took * 1000))
                self.assertTrue(term.settings_unchanged(), "raw mode left on")
                self.assertEqual(term.wait_exit(), code)
                self.assertLess(took, 1.0)
                term.close()


class NoControllingTerminal(unittest.TestCase):
    def test_ctrl_c_typed_during_the_opening(self):
        # On a terminal that is not its controlling one, Ctrl-C raises no
        # signal the program could see: it comes as its byte, which ends a
        # pause of the opening as the break key.
        term = FakeTerminal(self, controlling=False)
        term.wait_for(END)
        started = time.monotonic()
        term.type(b"\x03")
        self.assertEqual(term.wait_exit(timeout=3), 255)
        self.assertLess(time.monotonic() - started, 0.5)
        self.assertTrue(term.settings_unchanged())


class CtrlCDuringAFrame(unittest.TestCase):
    def test_nothing_thrown_away_and_every_update_ended(self):
        # The terminal stops reading during the opening while redraws pile
        # up, until the program waits in the middle of a frame; Ctrl-C is
        # typed, and the terminal reads on, slowly. The line discipline
        # throws none of the queued output away (the program counted every
        # byte it wrote), every synchronized update begun is ended, and the
        # give-back ends one of its own.
        term = FakeTerminal(self)
        redraws = fill_output(self, term)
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
