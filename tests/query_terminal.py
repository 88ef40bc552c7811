"""Asks the terminal it runs in for its cursor's style (DECRQSS) and its
cursor's colour (OSC 12), and writes the answers to the file named, as they
came; for the xterm test, before and after the program."""

import os
import select
import sys
import termios
import time
import tty

old = termios.tcgetattr(0)
tty.setraw(0)
try:
    # The position request last: the terminal answers in order.
    os.write(1, b"\x1bP$q q\x1b\\\x1b]12;?\x1b\\\x1b[6n")
    answers, deadline = b"", time.monotonic() + 3
    while not answers.endswith(b"R") and time.monotonic() < deadline:
        if select.select([0], [], [], 0.1)[0]:
            answers += os.read(0, 1024)
finally:
    termios.tcsetattr(0, termios.TCSADRAIN, old)
with open(sys.argv[1], "wb") as out:
    out.write(answers[:answers.rfind(b"\x1b[")])
