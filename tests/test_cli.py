"""The command line of the built program: --help and --version answered on
standard output, anything else refused on standard error with exit code 2;
none of them starts the calculator or writes a byte to the terminal. The
usage and the refusals are in the language of the locale: Russian under a
Russian one, English under any other."""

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


# Each locale the messages are tried under, and the language it names.
LOCALES = [("en_US.UTF-8", "en"), ("ru_RU.UTF-8", "ru"), ("C.UTF-8", "en")]


def environment_of(lang):
    """This environment with LANG alone naming the locale."""
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("LC_ALL", "LC_MESSAGES", "LANG")}
    environment["LANG"] = lang
    return environment


def run(*arguments, lang="C.UTF-8"):
    """Runs the program with no terminal: pipes for all three streams."""
    return subprocess.run([tmuxterm.PROGRAM, *arguments], stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=10, env=environment_of(lang))


def run_on_pty(*arguments, lang="C.UTF-8"):
    """Runs the program on a fresh pseudo-terminal; gives its exit code,
    everything it wrote there, and whether the terminal's settings are as
    they were."""
    leader, follower = pty.openpty()
    try:
        before = termios.tcgetattr(follower)
        process = subprocess.Popen([tmuxterm.PROGRAM, *arguments], stdin=follower,
                                   stdout=follower, stderr=follower, start_new_session=True,
                                   env=environment_of(lang))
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


# What the program says in each language: the usage's first and last lines,
# the refusals, the pointer to --help, and the terminal it wants.
SAYS = {
    "en": {
        "usage": ("Usage: accrue [--batch | --help | --version]", "More in man accrue."),
        "unknown": "accrue: unknown option '%s'",
        "extra": "accrue: extra argument '%s'",
        "help": "For help: accrue --help",
        "no terminal": "accrue: needs a terminal: standard input and output must be a terminal",
    },
    "ru": {
        "usage": ("Использование: accrue [--batch | --help | --version]",
                  "Подробнее: man accrue."),
        "unknown": "accrue: неизвестный параметр «%s»",
        "extra": "accrue: лишний аргумент «%s»",
        "help": "Справка: accrue --help",
        "no terminal": "accrue: нужен терминал: стандартный ввод и вывод должны быть терминалом",
    },
}


def has_cyrillic(text):
    return any("\u0400" <= ch <= "\u04ff" for ch in text)


class CommandLine(unittest.TestCase):
    def test_help_is_the_usage_on_standard_output(self):
        for lang, language in LOCALES:
            with self.subTest(lang=lang):
                result = run("--help", lang=lang)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stderr, "")
                lines = result.stdout.splitlines()
                self.assertEqual((lines[0], lines[-1]), SAYS[language]["usage"])
                self.assertEqual(has_cyrillic(result.stdout), language == "ru")

    def test_the_first_locale_set_of_three_picks_the_language(self):
        for variables, language in [
            ({"LC_ALL": "ru_RU.UTF-8", "LC_MESSAGES": "C", "LANG": "C"}, "ru"),
            ({"LC_ALL": "C.UTF-8", "LANG": "ru_RU.UTF-8"}, "en"),
            ({"LC_MESSAGES": "ru_UA.UTF-8", "LANG": "en_US.UTF-8"}, "ru"),
            ({"LC_ALL": "", "LC_MESSAGES": "", "LANG": "ru_RU.UTF-8"}, "ru"),
            ({}, "en"),
        ]:
            with self.subTest(variables=variables):
                environment = environment_of("")
                del environment["LANG"]
                environment.update(variables)
                result = subprocess.run([tmuxterm.PROGRAM, "--help"], capture_output=True,
                                        text=True, timeout=10, env=environment)
                self.assertEqual(result.stdout.splitlines()[0], SAYS[language]["usage"][0])

    def test_version_is_the_projects(self):
        result = run("--version")
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, "accrue %s\n" % project_version(), ""))

    def test_anything_else_is_refused_with_code_2(self):
        for lang, language in LOCALES:
            says = SAYS[language]
            for arguments, message in [
                (["--bogus"], says["unknown"] % "--bogus"),
                (["100"], says["extra"] % "100"),
                (["--version", "x"], says["extra"] % "x"),
            ]:
                with self.subTest(lang=lang, arguments=arguments):
                    result = run(*arguments, lang=lang)
                    self.assertEqual(result.returncode, 2)
                    self.assertEqual(result.stdout, "")
                    self.assertEqual(result.stderr, message + "\n" + says["help"] + "\n")

    def test_no_arguments_wants_a_terminal(self):
        for lang, language in LOCALES:
            with self.subTest(lang=lang):
                result = run(lang=lang)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, "")
                self.assertEqual(result.stderr, SAYS[language]["no terminal"] + "\n")

    def test_an_answer_leaves_the_terminal_alone(self):
        # On a terminal the answers are the same plain lines: no control
        # sequence, the settings untouched.
        for arguments, code, start in [(["--help"], 0, "Использование: accrue"),
                                       (["--version"], 0, "accrue " + project_version()),
                                       (["-x"], 2, "accrue: неизвестный параметр")]:
            with self.subTest(arguments=arguments):
                status, written, unchanged = run_on_pty(*arguments, lang="ru_RU.UTF-8")
                self.assertEqual(status, code)
                self.assertTrue(written.decode().startswith(start), written)
                self.assertNotIn(b"\x1b", written)
                self.assertTrue(unchanged, "terminal settings changed")


if __name__ == "__main__":
    tmuxterm.main()
