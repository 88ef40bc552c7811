"""The Windows download: the zip holds one folder of its own name with the
program, the readme for Windows' users, the licence where the sources have
one, and the notices of the libraries linked into the program, each taken
whole from the copyright file of the toolchain's package that holds it;
the program there needs no DLL but Windows' own, and runs under Wine, the
readme's example for cmd included. The zip is made the same each time: its
files in a fixed order and date, with no extra fields, the program with no
link time.

usage: test_windows_zip.py RUN_WINE WINE_PREFIX ZIP OBJDUMP VERSION COMPILER
"""

import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile

RUN_WINE = WINE_PREFIX = ZIP = OBJDUMP = VERSION = COMPILER = None
SOURCES = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# The libraries the link brings in from the toolchain, beside GCC's own
# runtime (which asks for no notice), each by a file of it.
LINKED_LIBRARIES = [("mingw-w64 runtime", "crt2.o"), ("winpthreads", "libwinpthread.a")]

# The DLLs of Windows itself that the program may load.
WINDOWS_DLLS = {"kernel32.dll", "msvcrt.dll", "winmm.dll", "user32.dll", "advapi32.dll"}


class WindowsZip(unittest.TestCase):
    def test_the_program_the_readme_the_licence_and_the_notices(self):
        folder = "accrue-%s-windows-x86_64" % VERSION
        self.assertEqual(os.path.basename(ZIP), folder + ".zip")
        expected = [folder + "/accrue.exe", folder + "/README.txt"]
        if os.path.exists(os.path.join(SOURCES, "LICENSE")):
            expected.append(folder + "/LICENSE")
        expected.append(folder + "/THIRD-PARTY-NOTICES.txt")
        with zipfile.ZipFile(ZIP) as archive:
            self.assertEqual(archive.namelist(), expected)
            for entry in archive.infolist():
                self.assertEqual((entry.date_time, entry.extra), ((2000, 1, 1, 0, 0, 0), b""),
                                 entry.filename)
            with open(os.path.join(SOURCES, "windows", "README.txt"), "rb") as readme:
                self.assertEqual(archive.read(folder + "/README.txt"), readme.read())
            notices = archive.read(folder + "/THIRD-PARTY-NOTICES.txt").decode()
            program_bytes = archive.read(folder + "/accrue.exe")
            with tempfile.TemporaryDirectory() as unpacked:
                archive.extractall(unpacked)
                program = os.path.join(unpacked, folder, "accrue.exe")
                imports = subprocess.run([OBJDUMP, "-p", program], capture_output=True,
                                         text=True, check=True).stdout
                dlls = {name.lower() for name in re.findall(r"DLL Name: (\S+)", imports)}
                self.assertTrue(dlls and dlls <= WINDOWS_DLLS, dlls)
                self.assertNotIn(".debug_info", subprocess.run(
                    [OBJDUMP, "-h", program], capture_output=True, text=True).stdout)
                version = subprocess.run([RUN_WINE, WINE_PREFIX, program, "--version"],
                                         capture_output=True, timeout=60)
                self.assertEqual((version.returncode, version.stdout),
                                 (0, ("accrue %s\n" % VERSION).encode()))
                batch = subprocess.run([RUN_WINE, WINE_PREFIX, program, "--batch"],
                                       input=b"10 0.5 100\r\n0\r\n", capture_output=True,
                                       timeout=60)
                self.assertEqual((batch.returncode, batch.stdout), (0, b"16.47\n"))
                example = subprocess.run(
                    [RUN_WINE, WINE_PREFIX, "cmd", "/c",
                     "echo 10 0.5 100 0 | accrue --batch"],
                    cwd=os.path.dirname(program), capture_output=True, timeout=60)
                self.assertEqual(example.stdout, b"16.47\n")
                print("accrue.exe in the zip: %d bytes, loading %s" %
                      (os.path.getsize(program), ", ".join(sorted(dlls))))
        # No link time in the program's header (the COFF header's
        # TimeDateStamp, after the PE signature).
        header = struct.unpack_from("<I", program_bytes, 0x3C)[0]
        self.assertEqual(program_bytes[header:header + 4], b"PE\0\0")
        self.assertEqual(struct.unpack_from("<I", program_bytes, header + 8)[0], 0)
        # Each library linked in, with its package's copyright file whole.
        self.assertIn(b"winpthread", program_bytes.lower())
        for name, member in LINKED_LIBRARIES:
            path = os.path.realpath(subprocess.run(
                [COMPILER, "-print-file-name=" + member], capture_output=True, text=True,
                check=True).stdout.strip())
            owner = subprocess.run(["dpkg-query", "-S", path], capture_output=True, text=True,
                                   check=True).stdout
            package = owner.split(":")[0]
            self.assertIn("- %s: from %s\n" % (name, package), notices)
            with open("/usr/share/doc/%s/copyright" % package, encoding="utf-8") as copyright:
                self.assertIn(copyright.read(), notices)

if __name__ == "__main__":
    RUN_WINE, WINE_PREFIX, ZIP, OBJDUMP = (os.path.abspath(a) for a in sys.argv[1:5])
    VERSION, COMPILER = sys.argv[5], sys.argv[6]
    del sys.argv[1:7]
    unittest.main()
