"""The Debian source package and its .deb, made by dpkg-buildpackage from
debian/ as make deb makes them (scripts/build-deb), into a folder of the
test's own: the .deb's name, its fields, its files, the packaged program,
its copyright file, which must be LICENSE in Debian's machine-readable
format and the source package's debian/copyright, its changelog, and
lintian's verdict on both packages, which must be silence.

usage: test_package.py PROGRAM BUILD_DIR"""

import gzip
import os
import re
import subprocess
import sys
import tempfile
import unittest

import tmuxterm
from test_cli import SOURCE, project_version

BUILD = None  # the build tree, given after the program


def run(*command):
    result = subprocess.run(command, capture_output=True, text=True, timeout=120)
    if result.returncode != 0:
        raise AssertionError("%s failed:\n%s%s" % (" ".join(command), result.stdout,
                                                     result.stderr))
    return result.stdout


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def read_debian_gzip(path):
    """The contents of a file compressed as Debian ships it (gzip -9n),
    after a look at its header: no file name, no time, and the flag of the
    most compression."""
    data = read_bytes(path)
    # ID1 ID2, deflate, no flags, a zero time, XFL 2 (the slowest and best).
    if data[:9] != bytes.fromhex("1f8b08000000000002"):
        raise AssertionError("%s: not compressed as gzip -9n: %s" % (path, data[:10].hex()))
    return gzip.decompress(data)


def read_section_names(program):
    """The names of the sections of an ELF program, from readelf."""
    listing = run("readelf", "--section-headers", "--wide", program)
    return set(re.findall(r"^\s*\[\s*\d+\]\s+(\S+)", listing, re.M)) - {"NULL"}


def assert_stripped(test, program):
    """The program as Debian strips one: no symbol table, no debugging
    sections, no compilers' .comment."""
    sections = read_section_names(program)
    test.assertIn(".text", sections)
    test.assertEqual({name for name in sections
                      if name in (".symtab", ".strtab", ".comment") or name.startswith(".debug")},
                     set(), program)


def read_control_paragraphs(text):
    """The paragraphs of a file in Debian's control-file syntax, each a dict
    of field to value: the first line's text, then each continuation line
    without its leading blank, " ." standing for an empty line."""
    paragraphs = []
    for block in text.split("\n\n"):
        fields, name = {}, None
        for line in block.strip("\n").split("\n"):
            if line.startswith(" ") and name is not None:
                fields[name] += "\n" + ("" if line == " ." else line[1:])
            else:
                name, _, value = line.partition(":")
                if not value and not line.endswith(":"):
                    raise AssertionError("not a field: %r" % line)
                fields[name] = value.strip()
        paragraphs.append(fields)
    return paragraphs


def read_licence():
    """LICENSE: its copyright holders and the terms below them."""
    with open(os.path.join(SOURCE, "LICENSE")) as f:
        title, copyright_line, terms = re.fullmatch(
            r"([^\n]+)\n\nCopyright \(c\) ([^\n]+)\n\n(.+?)\n*", f.read(), re.S).groups()
    return title, copyright_line, terms


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # In the build tree: the package builds the program anew, and a
        # temporary folder may be too small or shared.
        cls.folder = tempfile.TemporaryDirectory(prefix="accrue-package-", dir=BUILD)
        architecture = run("dpkg", "--print-architecture").strip()
        # The unit tests are the build's own to run, not the package's here.
        result = subprocess.run([os.path.join(SOURCE, "scripts/build-deb"), cls.folder.name],
                                capture_output=True, text=True, timeout=900,
                                env=dict(os.environ, DEB_BUILD_OPTIONS="nocheck parallel=2"))
        if result.returncode != 0:
            raise AssertionError("build-deb failed:\n" + result.stdout[-3000:] + result.stderr)
        cls.deb = os.path.join(cls.folder.name,
                               "accrue_%s_%s.deb" % (project_version(), architecture))
        cls.changes = os.path.join(cls.folder.name,
                                   "accrue_%s_%s.changes" % (project_version(), architecture))
        cls.root = os.path.join(cls.folder.name, "root")
        run("dpkg-deb", "-x", cls.deb, cls.root)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def field(self, name):
        return run("dpkg-deb", "-f", self.deb, name).rstrip("\n")

    def test_fields(self):
        self.assertEqual(self.field("Package"), "accrue")
        self.assertEqual(self.field("Version"), project_version())
        self.assertEqual(self.field("Section"), "utils")
        self.assertRegex(self.field("Maintainer"), r"^[^<>]+ <[^<>@\s]+@[^<>@\s]+>$")
        description = self.field("Description").split("\n")
        self.assertEqual(description[0], "full-screen calculator of repeated interest accrual")
        self.assertGreater(len(description), 1, "no long description")
        for line in description:
            self.assertLessEqual(len(line), 80, line)
        # Computed from the program: the C and C++ run-time libraries, each
        # with the least version that it needs.
        depends = self.field("Depends")
        for library in ("libc6", "libstdc++6"):
            self.assertRegex(depends, r"(^|, )%s \(>= [0-9][^)]*\)" % re.escape(library))

    def test_files_and_the_packaged_program(self):
        listing = run("dpkg-deb", "-c", self.deb).splitlines()
        files = {line.split()[-1]: line.split()[0] for line in listing
                 if not line.startswith("d")}
        self.assertEqual(files, {
            "./usr/bin/accrue": "-rwxr-xr-x",
            "./usr/share/man/man1/accrue.1.gz": "-rw-r--r--",
            "./usr/share/man/ru/man1/accrue.1.gz": "-rw-r--r--",
            "./usr/share/doc/accrue/copyright": "-rw-r--r--",
            "./usr/share/doc/accrue/changelog.gz": "-rw-r--r--",
        })
        root = self.root
        program = os.path.join(root, "usr/bin/accrue")
        self.assertEqual(run(program, "--version"), "accrue %s\n" % project_version())
        assert_stripped(self, program)
        for installed, source in [("usr/share/man/man1/accrue.1.gz", "docs/accrue.1"),
                                  ("usr/share/man/ru/man1/accrue.1.gz", "docs/accrue.ru.1"),
                                  ("usr/share/doc/accrue/changelog.gz", "debian/changelog")]:
            self.assertEqual(read_debian_gzip(os.path.join(root, installed)),
                             read_bytes(os.path.join(SOURCE, source)), installed)

    def test_changelog_begins_with_this_version(self):
        self.assertEqual(run("dpkg-parsechangelog", "-l", os.path.join(SOURCE, "debian/changelog"),
                             "-S", "Version").strip(), project_version())

    # Errors and warnings fail lintian's run; the notes must be absent too
    # (an unneeded .comment section, a program without BIND_NOW or without
    # the checked functions of _FORTIFY_SOURCE are notes only).
    # The .changes names the source package (.dsc) and the .deb.
    # Its caches (mldbm-elf-*), which it leaves behind, go to a folder of
    # the package's.
    def test_lintian_finds_nothing(self):
        temporary = os.path.join(self.folder.name, "lintian-tmp")
        os.makedirs(temporary, exist_ok=True)
        result = subprocess.run(["lintian", "--fail-on", "error,warning", "--display-info",
                                 self.changes], capture_output=True, text=True, timeout=300,
                                env=dict(os.environ, TMPDIR=temporary))
        self.assertEqual((result.returncode, result.stdout), (0, ""), result.stderr)

    def test_copyright_file_is_the_licence(self):
        title, holders, terms = read_licence()
        self.assertEqual((title, holders), ("MIT License", "2026 the accrue authors"))
        with open(os.path.join(self.root, "usr/share/doc/accrue/copyright")) as f:
            header, files, licence = read_control_paragraphs(f.read())
        self.assertEqual(header, {
            "Format": "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
            "Upstream-Name": "accrue",
        })
        # The MIT licence is the one Debian's format names Expat.
        self.assertEqual(files, {"Files": "*", "Copyright": holders, "License": "Expat"})
        self.assertEqual(licence, {"License": "Expat\n" + terms})
        # The source package's is the same text, byte for byte.
        self.assertEqual(read_bytes(os.path.join(self.root, "usr/share/doc/accrue/copyright")),
                         read_bytes(os.path.join(SOURCE, "debian/copyright")))


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv.pop(2))
    tmuxterm.main()
