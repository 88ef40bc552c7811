"""The built program's batch mode through pipes, files and a terminal: the
example from the usage, the exit codes a script sees, its messages in the
locale's language, the end of a run by a signal, a closed pipe or a failed
write, the signals ignored at its start, whole lines in a file that takes
only a part of a write, each result on a terminal as its triple is entered,
and the speed of a long answer file."""

import array
import contextlib
import fcntl
import os
import resource
import shlex
import signal
import subprocess
import tempfile
import termios
import time
import unittest

import tmuxterm
from test_cli import LOCALES, environment_of

# Each rejection's message in each language.
MESSAGES = [
    (b"1 2 3\nabc 1 1\n", {"en": "accrue: line 2: abc: invalid number format",
                           "ru": "accrue: строка 2: abc: неверный формат вводимого числа"}),
    (b"10 0.5", {"en": "accrue: line 1: the input ended without the count",
                 "ru": "accrue: строка 1: ввод кончился, нет числа начислений"}),
    (b"1 1 1\n10\n", {"en": "accrue: line 2: the input ended without the rate",
                      "ru": "accrue: строка 2: ввод кончился, нет процентной ставки"}),
]


def wait_until_writer_waits(reading, timeout=10):
    """Waits until the bytes waiting to be read at the descriptor reading
    (a pipe's, or a terminal's primary side) stop growing: the writer waits
    for room."""
    deadline = time.monotonic() + timeout
    last = -1
    while time.monotonic() < deadline:
        held = array.array("i", [0])
        fcntl.ioctl(reading, termios.FIONREAD, held)
        if held[0] > 0 and held[0] == last:
            return
        last = held[0]
        time.sleep(0.2)
    raise AssertionError("the writer did not stop within %d s" % timeout)


@contextlib.contextmanager
def batch_run(answers, stdout=subprocess.PIPE, **options):
    """The program on answers read from a file, its results to a pipe
    unless told; killed, if need be, and waited for at the end."""
    with tempfile.TemporaryFile() as given:
        given.write(answers)
        given.seek(0)
        program = subprocess.Popen([tmuxterm.PROGRAM, "--batch"], stdin=given, stdout=stdout,
                                   **options)
        try:
            yield program
        finally:
            program.kill()
            program.wait()
            if program.stdout:
                program.stdout.close()


def run(answers, lang="C.UTF-8"):
    return subprocess.run([tmuxterm.PROGRAM, "--batch"], input=answers, capture_output=True,
                          timeout=30, env=environment_of(lang))


class BatchMode(unittest.TestCase):
    def test_the_usage_example(self):
        result = run(b"10 0.5 100\n0\n")
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"16.47\n", b""))

    def test_exit_codes(self):
        cases = [(b"1 1 1\nx\n", 1, b"1.01\n"), (b"1 1\n", 1, b""),
                 (b"1E300 1E300 100\n", 205, b"")]
        for answers, code, out in cases:
            with self.subTest(answers=answers):
                result = run(answers)
                self.assertEqual((result.returncode, result.stdout), (code, out))
                self.assertEqual(result.stderr.count(b"\n"), 1, result.stderr)
        self.assertIn(b"Runtime error 205 at 0000:0010.", run(cases[2][0]).stderr)

    def test_messages_in_the_language_of_the_locale(self):
        for lang, language in LOCALES:
            for answers, messages in MESSAGES:
                with self.subTest(lang=lang, answers=answers):
                    result = run(answers, lang=lang)
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(result.stderr.decode(), messages[language] + "\n")

    def test_an_ending_signal_leaves_whole_lines(self):
        # SIGTERM or SIGINT at any moment of a long run, the results to a
        # file or to a pipe that is read only after the signal: they end in
        # a whole line, and the program dies of the signal.
        with tempfile.TemporaryDirectory() as folder:
            answers = os.path.join(folder, "answers")
            with open(answers, "wb") as file:
                file.write(b"10 0.5 100\n" * 1000000)
            results = os.path.join(folder, "results")
            for run in range(40):
                ending = (signal.SIGTERM, signal.SIGINT)[run % 2]
                with self.subTest(run=run, signal=ending.name), open(answers, "rb") as given, \
                        open(results, "w+b") as written:
                    to_pipe = run % 4 >= 2
                    program = subprocess.Popen(
                        [tmuxterm.PROGRAM, "--batch"], stdin=given,
                        stdout=subprocess.PIPE if to_pipe else written,
                        preexec_fn=lambda: [signal.signal(s, signal.SIG_DFL)
                                            for s in (signal.SIGTERM, signal.SIGINT)])
                    time.sleep(0.005 + 0.005 * run)
                    program.send_signal(ending)
                    out = program.communicate(timeout=30)[0] if to_pipe else b""
                    if not to_pipe:
                        program.wait(timeout=30)
                        written.seek(0)
                        out = written.read()
                    self.assertEqual(program.returncode, -ending)
                    self.assertTrue(out.endswith(b"\n") or out == b"", out[-20:])
                    self.assertEqual(set(out.splitlines()) - {b"16.47"}, set())

    def test_one_signal_ends_a_run_whose_reader_has_stopped(self):
        # The results to a pipe that is full and that nobody reads: each
        # ending signal ends the run within a second, by that signal, and
        # the pipe holds whole lines, since a write to a pipe puts its lines
        # there whole or not at all.
        bound = 10 if os.environ.get("ACCRUE_EMULATED") else 1
        for ending in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGQUIT):
            with self.subTest(signal=ending.name), batch_run(
                    b"10 0.5 100\n" * 100000,
                    preexec_fn=lambda: signal.signal(ending, signal.SIG_DFL)) as program:
                wait_until_writer_waits(program.stdout)
                program.send_signal(ending)
                self.assertEqual(program.wait(timeout=bound), -ending)
                out = program.stdout.read()
                self.assertGreater(len(out), 0)
                self.assertEqual(out, b"16.47\n" * (len(out) // 6))

    def test_a_second_signal_ends_a_held_write(self):
        # A write to a terminal that has stopped reading holds SIGTERM
        # back, since a terminal may have taken a part of its line; a second
        # one ends the program all the same.
        primary, secondary = os.openpty()
        self.addCleanup(os.close, primary)
        with batch_run(b"10 0.5 100\n" * 100000, stdout=secondary) as program:
            os.close(secondary)
            wait_until_writer_waits(primary)
            program.send_signal(signal.SIGTERM)
            with self.assertRaises(subprocess.TimeoutExpired):
                program.wait(timeout=0.5)
            program.send_signal(signal.SIGTERM)
            self.assertEqual(program.wait(timeout=30), -signal.SIGTERM)

    def test_a_signal_ignored_at_the_start_stays_ignored(self):
        # Started with the signal ignored, as nohup leaves SIGHUP and a
        # script's & leaves SIGINT and SIGQUIT: the signal, sent again and
        # again while a write to a full pipe waits, changes nothing; every
        # result comes, and exit status 0.
        for ignored in (signal.SIGINT, signal.SIGQUIT, signal.SIGHUP):
            with self.subTest(signal=ignored.name), batch_run(
                    b"10 0.5 100\n" * 100000 + b"0\n",
                    preexec_fn=lambda: signal.signal(ignored, signal.SIG_IGN)) as program:
                wait_until_writer_waits(program.stdout)
                for _ in range(20):
                    program.send_signal(ignored)
                    time.sleep(0.005)
                out = program.stdout.read()
                self.assertEqual((program.wait(timeout=30), out), (0, b"16.47\n" * 100000))

    def test_a_closed_pipe_ends_the_run_by_sigpipe(self):
        # A reader that closes the pipe after one line: the run dies of
        # SIGPIPE, with nothing on standard error, as pipelines expect.
        with open(os.devnull, "wb") as devnull:
            answers = subprocess.Popen(["yes", "1 1 1"], stdout=subprocess.PIPE, stderr=devnull)
            program = subprocess.Popen([tmuxterm.PROGRAM, "--batch"], stdin=answers.stdout,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            answers.stdout.close()
            try:
                self.assertEqual(program.stdout.readline(), b"1.01\n")
                program.stdout.close()
                self.assertEqual(program.wait(timeout=30), -signal.SIGPIPE)
                self.assertEqual(program.stderr.read(), b"")
            finally:
                program.kill()
                program.wait()
                program.stderr.close()
                answers.kill()
                answers.wait()

    def test_a_failed_write_ends_the_run(self):
        # An endless input, and SIGPIPE ignored, as ( trap '' PIPE; yes '1 1
        # 1' | accrue --batch | head -1 ) leaves it: a pipe closed after one
        # line, or /dev/full, fails a write, and the run stops there.
        for output in ("a closed pipe", "/dev/full"):
            with self.subTest(output=output), open(os.devnull, "wb") as devnull, \
                    open("/dev/full", "wb") as full:
                answers = subprocess.Popen(["yes", "1 1 1"], stdout=subprocess.PIPE,
                                           stderr=devnull)
                program = subprocess.Popen(
                    [tmuxterm.PROGRAM, "--batch"], stdin=answers.stdout,
                    stdout=subprocess.PIPE if output == "a closed pipe" else full,
                    stderr=subprocess.PIPE, restore_signals=False,
                    env=environment_of("ru_RU.UTF-8"))
                answers.stdout.close()
                try:
                    if program.stdout:
                        self.assertEqual(program.stdout.readline(), b"1.01\n")
                        program.stdout.close()
                    code = program.wait(timeout=30)
                finally:
                    program.kill()
                    answers.kill()
                    answers.wait()
                self.assertEqual((code, program.stderr.read()),
                                 (1, "accrue: не удалось записать результаты\n".encode()))
                program.stderr.close()

    def test_a_file_size_limit_leaves_whole_lines(self):
        # A file that takes a part of a write and refuses the rest, here at
        # a file-size limit (prlimit --fsize), as a full disk does: the run
        # ends with the message and exit status 1, not by SIGXFSZ, and the
        # file is cut back to the end of its last whole line. A result
        # line is 6 bytes; the limits fall within a line, on a line's end,
        # and within the first and the third write of 4092 bytes.
        with tempfile.TemporaryDirectory() as folder:
            results = os.path.join(folder, "results")
            for limit in (1, 4096, 4200, 10000):
                with self.subTest(limit=limit), open(results, "w+b") as written:
                    program = subprocess.run(
                        [tmuxterm.PROGRAM, "--batch"], input=b"10 0.5 100\n" * 3000,
                        stdout=written, stderr=subprocess.PIPE, timeout=30,
                        env=environment_of("C.UTF-8"),
                        preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE,
                                                              (limit, limit)))
                    written.seek(0)
                    self.assertEqual((program.returncode, program.stderr),
                                     (1, b"accrue: could not write the results\n"))
                    self.assertEqual(written.read(), b"16.47\n" * (limit // 6))

    def test_a_full_disk_leaves_whole_lines(self):
        # A file system of 64 KiB, which fills within a line (65536 is not
        # a multiple of 6): the file ends in the last whole line that fits,
        # within the last write.
        if os.geteuid() != 0:
            self.skipTest("a file system of its own takes root")
        with tempfile.TemporaryDirectory() as folder:
            mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "accrue-test",
                                      folder], capture_output=True)
            if mounted.returncode != 0:
                self.skipTest("no tmpfs: " + mounted.stderr.decode(errors="replace"))
            try:
                with open(os.path.join(folder, "results"), "w+b") as written:
                    program = subprocess.run(
                        [tmuxterm.PROGRAM, "--batch"], input=b"10 0.5 100\n" * 20000,
                        stdout=written, stderr=subprocess.PIPE, timeout=30,
                        env=environment_of("C.UTF-8"))
                    written.seek(0)
                    out = written.read()
                    self.assertEqual((program.returncode, program.stderr),
                                     (1, b"accrue: could not write the results\n"))
                    self.assertEqual(out, b"16.47\n" * (len(out) // 6))
                    self.assertGreater(len(out), 65536 - 4096)
            finally:
                subprocess.run(["umount", folder], check=True)

    def test_a_hundred_thousand_lines_well_under_a_second(self):
        # Typical answers, and amounts and rates near either end of the
        # range, where the powers of ten that convert and scale them are the
        # largest; those are allowed twice the time.
        kinds = [
            ("typical", 1.0, lambda i: b"%d.%02d 0.5 %d\n" % (i % 1000 + 1, i % 100, i % 50)),
            ("near the ends", 2.0,
             lambda i: b"%d.%03de%s %de%s 0\n" % (i % 9 + 1, i % 1000, (b"-4935", b"4930")[i % 2],
                                                  i % 9 + 1, (b"4900", b"-4940")[i % 2])),
        ]
        for kind, bound, line in kinds:
            with self.subTest(kind=kind):
                answers = b"".join(line(i) for i in range(100000)) + b"0\n"
                started = time.monotonic()
                result = run(answers)
                elapsed = time.monotonic() - started
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stdout.count(b"\n"), 100000)
                print("100000 lines (%s) in %.3f s" % (kind, elapsed))
                # The bound is the program's own; under an instruction-set
                # emulator (ACCRUE_EMULATED) only the lines are checked.
                if not os.environ.get("ACCRUE_EMULATED"):
                    self.assertLess(elapsed, bound)

class BatchModeOnTerminal(unittest.TestCase):
    def test_each_result_shows_once_its_triple_is_read(self):
        # Answers typed on a terminal: each result stands on the screen as
        # soon as its triple is entered, before the next is typed.
        term = tmuxterm.Terminal(shlex.quote(tmuxterm.PROGRAM) + " --batch")
        self.addCleanup(term.close)
        for answers, result in (("10 0.5 100", "16.47"), ("20 1", None), ("12", "22.54"),
                                ("1E40 0 1", "1.00000000000000000E+0040")):
            term.answer(answers)
            term.wait_for(lambda: answers in "\n".join(term.texts()), what=repr(answers))
            if result is not None:
                term.wait_for(lambda: result in [row.rstrip() for row in term.texts()],
                              what=repr(result))
        term.answer("0")
        self.assertEqual(term.wait_exit(), 0)


if __name__ == "__main__":
    tmuxterm.main()
