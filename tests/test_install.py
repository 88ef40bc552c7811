"""make install and make uninstall, into a DESTDIR of the test's own: the
program, its two manual pages, its copyright file and changelog go under
PREFIX and nothing else goes anywhere; the installed program is stripped
and runs; the pages, compressed as Debian's, render without a warning;
uninstall takes back exactly what install put there.

usage: test_install.py PROGRAM BUILD_DIR"""

import os
import subprocess
import sys
import tempfile
import unittest

import tmuxterm
from test_cli import SOURCE, project_version
from test_package import assert_stripped, read_debian_gzip

BUILD = None  # the build tree, given after the program

# Where each installed file comes from, relative to PREFIX: the source
# tree's file, or the build tree's (under BUILD); a file ending in .gz holds
# it compressed.
INSTALLED = {
    "bin/accrue": None,  # the program under test, stripped
    "share/man/man1/accrue.1.gz": "docs/accrue.1",
    "share/man/ru/man1/accrue.1.gz": "docs/accrue.ru.1",
    "share/doc/accrue/copyright": "BUILD/documents/copyright",
    "share/doc/accrue/changelog.gz": "docs/changelog",
}


def make(*arguments):
    """Runs this tree's Makefile on the build tree under test, as a user
    would from a shell: nothing of an outer make reaches it."""
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL", "DESTDIR", "PREFIX")}
    result = subprocess.run(["make", "--no-print-directory", "-C", SOURCE, "BUILD=" + BUILD,
                             *arguments], env=environment, capture_output=True, text=True,
                            timeout=120)
    if result.returncode != 0:
        raise AssertionError("make %s failed:\n%s%s" % (" ".join(arguments), result.stdout,
                                                          result.stderr))
    return result.stdout


def files_under(root):
    """Every file and link under root, relative to it."""
    found = set()
    for folder, _, names in os.walk(root):
        found.update(os.path.relpath(os.path.join(folder, name), root) for name in names)
    return found


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


class Install(unittest.TestCase):
    def test_install_and_uninstall(self):
        for prefix_arguments, prefix in [([], "usr/local"), (["PREFIX=/opt/accrue"], "opt/accrue")]:
            with self.subTest(prefix=prefix), tempfile.TemporaryDirectory(
                    prefix="accrue-install-") as destdir:
                # Something of another program's, beside the install.
                other = os.path.join(destdir, prefix, "bin", "other")
                os.makedirs(os.path.dirname(other))
                with open(other, "w") as f:
                    f.write("another program\n")

                make("install", "DESTDIR=" + destdir, *prefix_arguments)
                expected = {os.path.join(prefix, path) for path in INSTALLED}
                self.assertEqual(files_under(destdir), expected | {os.path.relpath(other, destdir)})
                for path, source in INSTALLED.items():
                    if source is None:
                        continue
                    installed = os.path.join(destdir, prefix, path)
                    if source.startswith("BUILD/"):
                        wanted = os.path.join(BUILD, source.removeprefix("BUILD/"))
                    else:
                        wanted = os.path.join(SOURCE, source)
                    self.assertEqual(read_debian_gzip(installed) if path.endswith(".gz")
                                     else read_bytes(installed), read_bytes(wanted), path)
                program = os.path.join(destdir, prefix, "bin", "accrue")
                assert_stripped(self, program)
                self.assertTrue(os.access(program, os.X_OK))
                self.assertEqual(subprocess.run([program, "--version"], capture_output=True,
                                                text=True, timeout=10).stdout,
                                 "accrue %s\n" % project_version())

                make("uninstall", "DESTDIR=" + destdir, *prefix_arguments)
                self.assertEqual(files_under(destdir), {os.path.relpath(other, destdir)})

    def test_manual_pages_render_without_warnings(self):
        for source in ("docs/accrue.1", "docs/accrue.ru.1"):
            with self.subTest(page=source):
                result = subprocess.run(["groff", "-k", "-ww", "-z", "-man", "-Tutf8",
                                         os.path.join(SOURCE, source)],
                                        capture_output=True, text=True, timeout=30)
                self.assertEqual((result.returncode, result.stderr), (0, ""))


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv.pop(2))
    tmuxterm.main()
