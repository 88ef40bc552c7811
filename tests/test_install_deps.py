"""scripts/install-deps for a user without root or sudo, on a machine that
lacks the build's commands: it installs nothing, names what is missing and
the line that root would run, and fails.

usage: test_install_deps.py"""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The commands the script itself runs; cmake, g++, make and sudo stay out
# of its PATH.
TOOLS = ("bash", "id", "awk", "sed", "sort", "paste", "dirname", "apt-get")


class WithoutRoot(unittest.TestCase):
    def test_names_the_packages_and_the_line_to_run_as_root(self):
        with tempfile.TemporaryDirectory(prefix="accrue-deps-") as tools:
            os.chmod(tools, 0o755)
            for tool in TOOLS:
                os.symlink(shutil.which(tool), os.path.join(tools, tool))
            # A copy that the user nobody may read: the tree may be in a
            # folder closed to it (/root).
            script = os.path.join(tools, "install-deps")
            shutil.copy(os.path.join(SOURCE, "scripts/install-deps"), script)
            os.chmod(script, 0o755)
            # As nobody, where the test runs as root.
            nobody = {"user": 65534, "group": 65534, "extra_groups": []} if os.getuid() == 0 else {}
            result = subprocess.run(
                ["/bin/bash", script, "build"],
                env={"PATH": tools}, capture_output=True, text=True, timeout=60, **nobody)
        self.assertEqual((result.returncode, result.stdout), (1, ""), result.stderr)
        # The ncurses headers are looked for where the system has them.
        headers = "" if os.path.exists("/usr/include/term.h") else " libncurses-dev"
        self.assertEqual(result.stderr.splitlines(), [
            "install-deps: missing for build: cmake g++ make" + headers,
            "install-deps: not root and no sudo; as root, run: apt-get update && "
            "apt-get install --no-install-recommends cmake g++ make" + headers,
        ])


if __name__ == "__main__":
    unittest.main()
