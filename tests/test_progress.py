"""A long accrual shows its progress in the terminal's title, and the
terminal's own title comes back once it ends, however it ends; the screen
itself does not change."""

import os
import random
import re
import shlex
import signal
import subprocess
import time

import tmuxterm

PROGRESS = re.compile(r"^accrue: \d{1,2} % · \d+ s$")


def titled_program():
    """The program under test, started with a title of the shell's own."""
    return "sh -c %s" % shlex.quote("printf '\\033]2;shell title\\007'; exec %s" %
                                    shlex.quote(tmuxterm.PROGRAM))


def program_pid(term):
    """The program's pid, among the processes under the pane's shell."""
    shell = int(term.tmux("display-message", "-p", "#{pane_pid}"))
    pids = [shell]
    while pids:
        pid = pids.pop()
        with open("/proc/%d/comm" % pid) as f:
            if f.read().strip() == "accrue":
                return pid
        pids += map(int, subprocess.run(["pgrep", "-P", str(pid)], capture_output=True,
                                        text=True).stdout.split())
    raise AssertionError("the program is not running")


def process_state(pid):
    """The process's state letter (R, S, T for stopped, ...)."""
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[0]


def wait_until(predicate, what, timeout=5, default=None):
    """The predicate's first true value within the timeout; after it, the
    default's value where one is given, else a failure."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.01)
    if default is None:
        raise AssertionError("timed out waiting for " + what)
    return default()


class ProgressInTheTitle(tmuxterm.TerminalTest):
    def start(self, **kwargs):
        term = super().start(titled_program(), **kwargs)
        self.assertEqual(term.title(), "shell title")
        return term

    def wait_for_progress(self, term):
        deadline = time.monotonic() + 4
        while not PROGRESS.match(term.title()) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertRegex(term.title(), PROGRESS)

    def test_given_back_at_a_signal_that_ends_the_program(self):
        for number in (signal.SIGTERM, signal.SIGUSR1, signal.SIGRTMIN + 2):
            with self.subTest(signal=number):
                term = self.start()
                term.answer("1", "0.0000001", "2147483647")
                self.wait_for_progress(term)
                os.kill(term.program_pid(), number)
                self.assertEqual(term.wait_exit(), 128 + number)
                self.assertEqual(term.title(), "shell title")
                term.close()

    def test_given_back_while_suspended_and_shown_again_after(self):
        term = self.start(job_control=True)
        term.answer("1", "0.0000001", "2147483647")
        self.wait_for_progress(term)
        term.send("C-z")
        term.wait_for(lambda: any("Stopped" in row or "stopped" in row for row in term.texts()),
                      what="the shell's job report")
        self.assertEqual(term.title(), "shell title")
        term.answer("fg")
        self.wait_for_progress(term)
        term.send("C-c")
        self.assertEqual(term.wait_exit(), 255)
        self.assertEqual(term.title(), "shell title")

    def test_taken_down_at_every_stop(self):
        # Stopped again and again in a long accrual, at moments that fall
        # anywhere between the title's updates: while it is stopped the
        # title is the shell's every time, and the progress shows again once
        # it goes on.
        term = self.start(job_control=True)
        term.answer("1", "0.0000001", "2147483647")
        self.wait_for_progress(term)
        pid = program_pid(term)
        randomly = random.Random(27)
        for stop in range(40):
            time.sleep(randomly.uniform(0, 0.3))
            term.send("C-z")
            # The shell reports the job stopped once the subshell around the
            # program is; the program itself stops once its frame is out.
            wait_until(lambda: process_state(pid) == "T", "the program stopped")
            wait_until(lambda: term.title() == "shell title", "", timeout=1, default=bool)
            self.assertEqual(term.title(), "shell title", "at stop %d" % stop)
            term.answer("fg")
            wait_until(lambda: process_state(pid) != "T", "the program going on")
            self.wait_for_progress(term)
        term.send("C-c")
        self.assertEqual(term.wait_exit(), 255)
        self.assertEqual(term.title(), "shell title")

    def test_shown_while_it_runs_and_given_back_after_ctrl_c(self):
        term = self.start()
        term.answer("1", "0.0000001", "2147483647")
        term.wait_for(lambda: "Сколько раз" in term.text(4), what="the count's echo")
        screen = term.texts()
        self.wait_for_progress(term)
        first = term.title()
        time.sleep(1.5)
        self.assertNotEqual(term.title(), first, "the progress did not move on")
        self.assertEqual(term.texts(), screen)
        term.send("C-c")
        self.assertEqual(term.wait_exit(), 255)
        self.assertEqual(term.title(), "shell title")

    def test_per_cent_rises_while_the_time_left_falls(self):
        term = self.start()
        term.answer("1", "0.0000001", "2147483647")
        self.wait_for_progress(term)
        shown = []
        deadline = time.monotonic() + 2.5
        while time.monotonic() < deadline:
            title = term.title()
            if not shown or shown[-1] != title:
                shown.append(title)
            time.sleep(0.05)
        print("titles shown:", shown)
        readings = [tuple(map(int, re.findall(r"\d+", title))) for title in shown]
        per_cents, seconds_left = [r[0] for r in readings], [r[1] for r in readings]
        self.assertEqual(per_cents, sorted(per_cents))
        self.assertGreater(per_cents[-1], per_cents[0])
        self.assertLess(seconds_left[-1], seconds_left[0])
        for before, after in zip(seconds_left, seconds_left[1:]):
            self.assertLessEqual(after, before + 1, seconds_left)  # a second's wobble at most
        term.send("C-c")
        self.assertEqual(term.wait_exit(), 255)

    def test_short_accrual_leaves_the_title_alone(self):
        # About half a second of accrual: under the second after which the
        # progress shows, the title is never touched.
        term = self.start()
        term.answer("1", "0.0000001")
        term.type("60000000")
        started = time.monotonic()
        term.send("Enter")
        titles = set()
        while "Итоговая" not in term.text(5):
            titles.add(term.title())
            self.assertLess(time.monotonic() - started, 10, "no result")
            time.sleep(0.02)
        took = time.monotonic() - started
        print("the accrual took %.2f s" % took)
        self.assertEqual(titles, {"shell title"})
        self.assertEqual(term.title(), "shell title")
        self.assertGreater(took, 0.2, "too short to tell")

    def test_given_back_when_it_ends(self):
        term = self.start()
        term.answer("1", "0.0000001", "300000000")
        self.wait_for_progress(term)
        term.wait_for(lambda: "Итоговая" in term.text(5), timeout=30, what="the result")
        self.assertEqual(term.title(), "shell title")
        term.answer("0")
        self.assertEqual(term.wait_exit(), 0)


if __name__ == "__main__":
    tmuxterm.main()
