"""The command line of the built program: --help and --version answered on
standard output, anything else refused on standard error with exit code 2;
none of them starts the calculator or writes a byte to the terminal."""

import os
import pty
import re
import select
import subprocess
import termios
import unittest

import tmuxterm

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def project_version():
    """The version that CMakeLists.txt gives the project."""
    with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
        return re.search(r"project\(accrue VERSION (\d+\.\d+\.\d+)", f.read()).group(1)


def run(*arguments):
    """Runs the program with no terminal: pipes for all three streams."""
    return subprocess.run([tmuxterm.PROGRAM, *arguments], stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=10)


def run_on_pty(*arguments):
    """Runs the program on a fresh pseudo-terminal; gives its exit code,
    everything it wrote there, and whether the terminal's settings are as
    they were."""
    leader, follower = pty.openpty()
    try:
        before = termios.tcgetattr(follower)
        process = subprocess.Popen([tmuxterm.PROGRAM, *arguments], stdin=follower,
                                   stdout=follower, stderr=follower, start_new_session=True)
        code = process.wait(timeout=10)
        written = b""
        while select.select([leader], [], [], 0.1)[0]:
            chunk = os.read(leader, 4096)
            if not chunk:
                break
            written += chunk
        return code, written, termios.tcgetattr(follower) == before
    finally:
        os.close(leader)
        os.close(follower)


class CommandLine(unittest.TestCase):
    def test_help_is_the_usage_on_standard_output(self):
        result = run("--help")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr, "")
        lines = result.stdout.splitlines()
        self.assertEqual(lines[0], "Использование: accrue [--batch | --help | --version]")
        self.assertTrue(lines[-1].startswith("Usage: accrue [--batch | --help | --version]"), lines[-1])

    def test_version_is_the_projects(self):
        result = run("--version")
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, "accrue %s\n" % project_version(), ""))

    def test_anything_else_is_refused_with_code_2(self):
        for arguments, message in [
            (["--bogus"], "accrue: неизвестный параметр «--bogus»"),
            (["100"], "accrue: лишний аргумент «100»"),
            (["--version", "x"], "accrue: лишний аргумент «x»"),
        ]:
            with self.subTest(arguments=arguments):
                result = run(*arguments)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, "")
                self.assertEqual(result.stderr, message + "\nСправка: accrue --help\n")

    def test_no_arguments_wants_a_terminal(self):
        result = run()
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, "")
        self.assertIn("нужен терминал", result.stderr)

    def test_an_answer_leaves_the_terminal_alone(self):
        # On a terminal the answers are the same plain lines: no control
        # sequence, the settings untouched.
        for arguments, code, start in [(["--help"], 0, "Использование: accrue"),
                                       (["--version"], 0, "accrue " + project_version()),
                                       (["-x"], 2, "accrue: неизвестный параметр")]:
            with self.subTest(arguments=arguments):
                status, written, unchanged = run_on_pty(*arguments)
                self.assertEqual(status, code)
                self.assertTrue(written.decode().startswith(start), written)
                self.assertNotIn(b"\x1b", written)
                self.assertTrue(unchanged, "terminal settings changed")


if __name__ == "__main__":
    tmuxterm.main()
