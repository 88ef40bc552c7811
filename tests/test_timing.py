"""The opening's timing on a real pseudo-terminal: the first prompt stands
2528 ms after the start (the sum of the opening's pauses and the
dialogue's), and drawing does not add to that."""

import fcntl
import os
import pty
import select
import struct
import termios
import time
import unittest

import tmuxterm

PROMPT = "Исходная величина: ".encode("utf-8")
PAUSES_MS = 2528


class OpeningTiming(unittest.TestCase):
    def run_until_prompt(self):
        pid, fd = pty.fork()
        if pid == 0:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
            os.execv(tmuxterm.PROGRAM, [tmuxterm.PROGRAM])
        started = time.monotonic()
        try:
            seen = b""
            while PROMPT not in seen:
                ready, _, _ = select.select([fd], [], [], 10)
                self.assertTrue(ready, "no prompt within 10 s")
                seen += os.read(fd, 65536)
            return (time.monotonic() - started) * 1000
        finally:
            os.kill(pid, 9)
            os.waitpid(pid, 0)
            os.close(fd)

    def test_first_prompt_after_the_pauses_and_no_later(self):
        # The best of three runs, so that a busy machine's one slow start
        # does not count against the program.
        times = sorted(self.run_until_prompt() for _ in range(3))
        print("first prompt after %.0f ms (best of %s)" % (times[0], ["%.0f" % t for t in times]))
        self.assertGreaterEqual(times[0], PAUSES_MS - 5)
        self.assertLess(times[0], PAUSES_MS + 50)


if __name__ == "__main__":
    tmuxterm.main()
