"""The README's picture is what the screenshot script makes of the real
screen today: running the script again gives the committed file."""

import os
import re
import subprocess
import sys
import tempfile
import unittest

import tmuxterm

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


class Screenshot(unittest.TestCase):
    def test_script_reproduces_the_committed_picture(self):
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "screen.svg")
            script = os.path.join(ROOT, "scripts", "screenshot.py")
            subprocess.run([sys.executable, script, tmuxterm.PROGRAM, out],
                           check=True)
            with open(out, encoding="utf-8") as f:
                made = f.read()
        with open(os.path.join(ROOT, "docs", "screen.svg"), encoding="utf-8") as f:
            committed = f.read()
        # The glyphs of the top row, blanks left out, spell the title.
        top = re.findall(r'<text x="[0-9.]+" y="14" fill="#[0-9a-f]+" text-anchor="middle">(.)</text>',
                         made)
        self.assertIn("ВЫЧИСЛЕНИЕРЕЗУЛЬТАТОВМНОГОКРАТНОЙНАКРУТКИПРОЦЕНТОВ", "".join(top))
        self.assertEqual(made, committed, "docs/screen.svg is stale: run make screenshot")


if __name__ == "__main__":
    tmuxterm.main()
