"""make install and make uninstall, into a DESTDIR of the test's own: the
release tree's program, stripped, its two manual pages, its copyright
file and changelog go under PREFIX, with the install's record, and nothing
else goes anywhere; the installed program runs; the pages, compressed as
Debian's, render without a warning; uninstall builds nothing and takes back
exactly what install put there, the folders it made included, keeping
what was added to them since, and what each earlier install put there.

usage: test_install.py PROGRAM BUILD_DIR"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import tmuxterm
from test_cli import SOURCE, project_version
from test_package import assert_stripped, read_debian_gzip

BUILD = None  # the build tree, given after the program

# Where each installed file comes from, relative to PREFIX: the source
# tree's file, or the release tree's (under RELEASE/); a file ending in .gz
# holds it compressed.
INSTALLED = {
    "bin/accrue": None,  # the release tree's program, stripped
    "share/man/man1/accrue.1.gz": "docs/accrue.1",
    "share/man/ru/man1/accrue.1.gz": "docs/accrue.ru.1",
    "share/doc/accrue/copyright": "RELEASE/documents/copyright",
    "share/doc/accrue/changelog.gz": "docs/changelog",
    "share/doc/accrue/install-record": None,  # what the install put there
}
RECORD = "share/doc/accrue/install-record"

# Each install: the PREFIX given (None for the default, /usr/local), the
# other programs' files already there, and the folders the install makes.
CASES = [
    (None, ["usr/local/bin/other", "usr/local/share/man/man1/other.1.gz"],
     ["share/doc/accrue", "share/doc", "share/man/ru/man1", "share/man/ru"]),
    ("/opt/accrue", [],
     ["bin", "share/doc/accrue", "share/doc", "share/man/man1", "share/man/ru/man1",
      "share/man/ru", "share/man", "share", ".", ".."]),
]


# The tree that make install builds and installs from.
RELEASE = os.path.join(SOURCE, "build-release")
# The commands that make uninstall may run: no compiler, no CMake.
UNINSTALL_TOOLS = ("sh", "bash", "rm", "rmdir")


def make(*arguments, path=None):
    """Runs this tree's Makefile on the build tree under test, as a user
    would from a shell: nothing of an outer make reaches it; with the PATH
    given, where one is."""
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL", "DESTDIR", "PREFIX")}
    if path:
        environment["PATH"] = path
    result = subprocess.run([shutil.which("make"), "--no-print-directory", "-C", SOURCE,
                             "BUILD=" + BUILD, *arguments],
                            env=environment, capture_output=True, text=True, timeout=900)
    if result.returncode != 0:
        raise AssertionError("make %s failed:\n%s%s" % (" ".join(arguments), result.stdout,
                                                          result.stderr))
    return result.stdout


def paths_under(root):
    """Every file, link and folder under root, relative to it; each folder
    with a slash at its end."""
    found = set()
    for folder, folders, names in os.walk(root):
        found.update(os.path.relpath(os.path.join(folder, name), root) for name in names)
        found.update(os.path.relpath(os.path.join(folder, name), root) + "/" for name in folders)
    return found


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def read_stripped(program):
    """The program's bytes, stripped as the install strips it."""
    with tempfile.TemporaryDirectory(prefix="accrue-strip-") as folder:
        copy = os.path.join(folder, "stripped")
        subprocess.run(["strip", "--remove-section=.comment", "--remove-section=.note", "-o",
                        copy, program], check=True, timeout=30)
        return read_bytes(copy)


class Install(unittest.TestCase):
    def test_install_and_uninstall(self):
        for prefix, others, made in CASES:
            prefix_arguments = ["PREFIX=" + prefix] if prefix else []
            prefix = (prefix or "/usr/local").lstrip("/")
            with self.subTest(prefix=prefix), tempfile.TemporaryDirectory(
                    prefix="accrue-install-") as destdir:
                for other in others:
                    os.makedirs(os.path.join(destdir, os.path.dirname(other)), exist_ok=True)
                    with open(os.path.join(destdir, other), "w") as f:
                        f.write("another program's\n")
                os.makedirs(os.path.join(destdir, "usr/local/bin"), exist_ok=True)
                before = paths_under(destdir)

                # A second install over the first changes nothing.
                for _ in range(2):
                    make("install", "DESTDIR=" + destdir, *prefix_arguments)
                installed = {os.path.join(prefix, path) for path in INSTALLED}
                folders = {os.path.normpath(os.path.join(prefix, folder)) + "/"
                           for folder in made}
                self.assertEqual(paths_under(destdir), before | installed | folders)
                for path, source in INSTALLED.items():
                    if source is None:
                        continue
                    installed = os.path.join(destdir, prefix, path)
                    if source.startswith("RELEASE/"):
                        wanted = os.path.join(RELEASE, source.removeprefix("RELEASE/"))
                    else:
                        wanted = os.path.join(SOURCE, source)
                    self.assertEqual(read_debian_gzip(installed) if path.endswith(".gz")
                                     else read_bytes(installed), read_bytes(wanted), path)
                # The record: each file, then each folder made, deepest first.
                with open(os.path.join(destdir, prefix, RECORD)) as f:
                    record = f.read().splitlines()
                self.assertEqual(sorted(record), sorted(
                    ["/" + os.path.join(prefix, path) for path in INSTALLED] +
                    ["/" + folder for folder in folders]))
                depths = [path.count("/") for path in record if path.endswith("/")]
                self.assertEqual(depths, sorted(depths, reverse=True))

                # The release build's program, stripped.
                program = os.path.join(destdir, prefix, "bin", "accrue")
                self.assertTrue(os.access(program, os.X_OK))
                assert_stripped(self, program)
                self.assertEqual(read_bytes(program),
                                 read_stripped(os.path.join(RELEASE, "accrue")))
                self.assertEqual(subprocess.run([program, "--version"], capture_output=True,
                                                text=True, timeout=10).stdout,
                                 "accrue %s\n" % project_version())

                # Uninstalling builds nothing: it has neither CMake nor a
                # compiler to run.
                with tempfile.TemporaryDirectory(prefix="accrue-tools-") as tools:
                    for tool in UNINSTALL_TOOLS:
                        os.symlink(shutil.which(tool), os.path.join(tools, tool))
                    make("uninstall", "DESTDIR=" + destdir, *prefix_arguments, path=tools)
                self.assertEqual(paths_under(destdir), before)

    def test_uninstall_keeps_a_file_added_to_a_folder_it_made(self):
        with tempfile.TemporaryDirectory(prefix="accrue-install-") as destdir:
            make("install", "DESTDIR=" + destdir, "PREFIX=/opt/accrue")
            added = os.path.join(destdir, "opt/accrue/share/doc/accrue/notes")
            with open(added, "w") as f:
                f.write("the user's own\n")
            make("uninstall", "DESTDIR=" + destdir, "PREFIX=/opt/accrue")
            self.assertEqual(paths_under(destdir), {
                "opt/", "opt/accrue/", "opt/accrue/share/", "opt/accrue/share/doc/",
                "opt/accrue/share/doc/accrue/", "opt/accrue/share/doc/accrue/notes"})
            self.assertEqual(read_bytes(added), b"the user's own\n")

    def test_an_install_with_a_file_fewer_over_another_uninstalls_to_nothing(self):
        """The second install's record keeps the first's files and folders,
        so that the uninstall takes back both."""
        with tempfile.TemporaryDirectory(prefix="accrue-install-") as work:
            destdir = os.path.join(work, "root")
            os.mkdir(destdir)
            trees = []
            for files in (["share/doc/accrue/notes", "share/accrue-extra/more"],
                          ["share/doc/accrue/notes"]):
                project = os.path.join(work, "project-%d" % len(trees))
                os.mkdir(project)
                with open(os.path.join(project, "CMakeLists.txt"), "w") as f:
                    f.write("cmake_minimum_required(VERSION 3.20)\nproject(files NONE)\n")
                    for path in files:
                        f.write("install(FILES %s DESTINATION %s)\n"
                                % (os.path.basename(path), os.path.dirname(path)))
                for path in files:
                    with open(os.path.join(project, os.path.basename(path)), "w") as f:
                        f.write(path + "\n")
                subprocess.run(["cmake", "-S", project, "-B", project + "/build"], check=True,
                               capture_output=True, timeout=60)
                trees.append(project + "/build")
            for tree in trees:
                subprocess.run([os.path.join(SOURCE, "scripts/install-files"), "install", tree,
                                "/opt/accrue"], env=dict(os.environ, DESTDIR=destdir),
                               check=True, capture_output=True, timeout=60)
            self.assertIn("opt/accrue/share/accrue-extra/more", paths_under(destdir))
            make("uninstall", "DESTDIR=" + destdir, "PREFIX=/opt/accrue")
            self.assertEqual(paths_under(destdir), set())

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
