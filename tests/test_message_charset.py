"""The messages on standard error under a Russian locale that is not UTF-8:
in the locale's own character set, a character that has no place there in
Latin letters, on each of the program's ways of writing them (the command
line's refusal, the terminal's message, the batch mode's). The locales are
made with localedef into a folder of the build tree that the test removes,
and found through LOCPATH; nothing on the system changes."""

import os
import shutil
import subprocess
import tempfile
import unittest

import tmuxterm

# The locales made, and the character set each writes in.
LOCALES = {"ru_RU.KOI8-R": ("KOI8-R", "koi8_r"), "ru_RU.CP1251": ("CP1251", "cp1251"),
           "ru_RU": ("ISO-8859-5", "iso8859_5")}

REFUSAL = "accrue: неизвестный параметр {0}--bogus{1}\nСправка: accrue --help\n"
NO_TERMINAL = "accrue: нужен терминал: стандартный ввод и вывод должны быть терминалом\n"
REJECTED = "accrue: строка 1: x1: неверный формат вводимого числа\n"


class MessagesInTheLocalesCharset(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.locales = tempfile.mkdtemp(prefix="locales-", dir=os.path.dirname(tmuxterm.PROGRAM))
        for name, (charset, _) in LOCALES.items():
            made = subprocess.run(["localedef", "-i", "ru_RU", "-f", charset,
                                   os.path.join(cls.locales, name)], capture_output=True, text=True)
            if made.returncode != 0:
                shutil.rmtree(cls.locales)
                raise unittest.SkipTest("localedef could not make %s: %s" % (name, made.stderr))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.locales, ignore_errors=True)

    def run_program(self, arguments, stdin, **env):
        # The sanitizers' settings pass, where the tests run under them.
        environment = {name: value for name, value in os.environ.items()
                       if name.endswith("SAN_OPTIONS")}
        environment.update({"PATH": os.environ["PATH"], "LOCPATH": self.locales, **env})
        return subprocess.run([tmuxterm.PROGRAM, *arguments], input=stdin, env=environment,
                              capture_output=True, timeout=10)

    def test_every_way_of_writing_them(self):
        cases = [
            # locale settings, arguments, input, the text expected, its code
            ({"LANG": "ru_RU.KOI8-R"}, ["--bogus"], b"", REFUSAL.format('"', '"'), "koi8_r"),
            ({"LANG": "ru_RU.CP1251"}, ["--bogus"], b"", REFUSAL.format("«", "»"), "cp1251"),
            ({"LANG": "ru_RU"}, ["--bogus"], b"", REFUSAL.format('"', '"'), "iso8859_5"),
            ({"LANG": "ru_RU.KOI8-R"}, [], b"", NO_TERMINAL, "koi8_r"),
            ({"LANG": "ru_RU.CP1251"}, [], b"", NO_TERMINAL, "cp1251"),
            ({"LANG": "ru_RU.KOI8-R"}, ["--batch"], b"x1\n", REJECTED, "koi8_r"),
            ({"LANG": "ru_RU"}, ["--batch"], b"x1\n", REJECTED, "iso8859_5"),
            # The character type in ASCII, the messages Russian: Latin letters.
            ({"LANG": "ru_RU.KOI8-R", "LC_CTYPE": "C"}, ["--bogus"], b"",
             'accrue: neizvestnyy parametr "--bogus"\nSpravka: accrue --help\n', "ascii"),
            # A UTF-8 locale, even one the system lacks, gets UTF-8.
            ({"LANG": "ru_RU.UTF-8"}, ["--bogus"], b"", REFUSAL.format("«", "»"), "utf-8"),
            # A locale not made here, named with its set: converted all the same.
            ({"LANG": "ru_UA.KOI8-U"}, ["--bogus"], b"", REFUSAL.format('"', '"'), "koi8_u"),
        ]
        for env, arguments, stdin, text, code in cases:
            with self.subTest(env=env, arguments=arguments):
                result = self.run_program(arguments, stdin, **env)
                self.assertEqual(result.stderr, text.encode(code), result.stderr)
                self.assertNotEqual(result.returncode, 0)


if __name__ == "__main__":
    tmuxterm.main()
