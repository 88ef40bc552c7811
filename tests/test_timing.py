"""The opening's timing on a real pseudo-terminal: the first prompt stands
2528 ms after the start (the sum of the opening's pauses and the
dialogue's), and drawing does not add to that, even where every write to
the terminal takes 10 ms."""

import fcntl
import os
import pty
import select
import struct
import sys
import termios
import time
import unittest

import tmuxterm

# A library that slows every write to standard output by 10 ms, preloaded
# into the program (the second argument).
SLOW_WRITE = None

PROMPT = "Исходная величина: ".encode("utf-8")
PAUSES_MS = 2528


class OpeningTiming(unittest.TestCase):
    def run_until_prompt(self, slow=False):
        pid, fd = pty.fork()
        if pid == 0:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
            env = dict(os.environ)
            if slow:
                env["LD_PRELOAD"] = SLOW_WRITE
                # Under AddressSanitizer its runtime would have to come first.
                env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
            os.execve(tmuxterm.PROGRAM, [tmuxterm.PROGRAM], env)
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

    def check_first_prompt(self, slow):
        # The best of three runs, so that a busy machine's one slow start
        # does not count against the program.
        times = sorted(self.run_until_prompt(slow) for _ in range(3))
        print("first prompt after %.0f ms (best of %s)%s" % (
            times[0], ["%.0f" % t for t in times], " with slow writes" if slow else ""))
        self.assertGreaterEqual(times[0], PAUSES_MS - 5)
        self.assertLess(times[0], PAUSES_MS + 50)

    def test_first_prompt_after_the_pauses_and_no_later(self):
        self.check_first_prompt(slow=False)

    def test_slow_writes_are_part_of_the_pauses(self):
        # A pause counts from the last one's deadline, so the time spent
        # drawing in between is part of it and does not add up.
        self.check_first_prompt(slow=True)


if __name__ == "__main__":
    SLOW_WRITE = os.path.abspath(sys.argv.pop(2))
    tmuxterm.main()
