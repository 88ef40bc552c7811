"""The Windows download: the zip holds one folder of its own name with the
program, the README and, where the sources have one, the licence; the
program there needs no DLL but Windows' own, and runs under Wine.

usage: test_windows_zip.py RUN_WINE WINE_PREFIX ZIP OBJDUMP VERSION
"""

import os
import re
import subprocess
import sys
import tempfile
import unittest
import zipfile

RUN_WINE = WINE_PREFIX = ZIP = OBJDUMP = VERSION = None
SOURCES = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# The DLLs of Windows itself that the program may load.
WINDOWS_DLLS = {"kernel32.dll", "msvcrt.dll", "winmm.dll", "user32.dll", "advapi32.dll"}


class WindowsZip(unittest.TestCase):
    def test_the_program_the_readme_and_the_licence(self):
        folder = "accrue-%s-windows-x86_64" % VERSION
        self.assertEqual(os.path.basename(ZIP), folder + ".zip")
        expected = {folder + "/accrue.exe", folder + "/README.md"}
        if os.path.exists(os.path.join(SOURCES, "LICENSE")):
            expected.add(folder + "/LICENSE")
        with zipfile.ZipFile(ZIP) as archive:
            names = {name for name in archive.namelist() if not name.endswith("/")}
            self.assertEqual(names, expected)
            with open(os.path.join(SOURCES, "README.md"), "rb") as readme:
                self.assertEqual(archive.read(folder + "/README.md"), readme.read())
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
                print("accrue.exe in the zip: %d bytes, loading %s" %
                      (os.path.getsize(program), ", ".join(sorted(dlls))))


if __name__ == "__main__":
    RUN_WINE, WINE_PREFIX, ZIP, OBJDUMP = (os.path.abspath(a) for a in sys.argv[1:5])
    VERSION = sys.argv[5]
    del sys.argv[1:6]
    unittest.main()
