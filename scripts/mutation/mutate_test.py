#!/usr/bin/python3
"""Tests of make mutate's tool: the mutants it finds in a small C++ file,
and a whole run over a small project of its own, where one mutant is
killed and one survives.

Skipped (exit 77) without clang's Python bindings (the mutate layer of
scripts/install-deps)."""

import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

Here = os.path.dirname(os.path.realpath(__file__))
# Nothing written into the tree by the import.
sys.dont_write_bytecode = True
sys.path.insert(0, Here)
try:
    import clang.cindex  # noqa: F401
except ImportError:
    print("clang's Python bindings are missing: scripts/install-deps mutate")
    sys.exit(77)
import mutants  # noqa: E402

# Slips in the code, and look-alikes in a comment and a string that are
# not code.
Fixture = textwrap.dedent("""\
    // x < y && z in a comment
    #include <cstdio>
    void Say(const char *text) { std::puts(text); }
    int Step(int x, int limit, bool on) {
      const char *shown = "a < b || c";
      if (x < limit && on) {
        x = x + 1;
      }
      Say(shown);
      for (int i = 0; i != limit; ++i) Say(shown);
      return x;
    }
    """)


class Found(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="accrue-mutate-")
        with open(os.path.join(self.folder, "step.cpp"), "w") as source:
            source.write(Fixture)
        self.found = mutants.MutantsOf(self.folder, "step.cpp", ["-std=c++20"])

    def tearDown(self):
        shutil.rmtree(self.folder)

    def changes(self):
        return {(m.line, m.column, m.original, m.replacement) for m in self.found}

    def test_each_slip_at_its_place_in_the_code(self):
        expected = {
            (6, 9, "<", "<="),
            (6, 17, "&&", "||"),
            (6, 7, "x < limit && on", "!(x < limit && on)"),
            (7, 11, " + 1", ""),
            (7, 13, "1", "2"),
            (7, 13, "1", "0"),
            (9, 3, "Say(shown)", ""),
            (10, 19, "i != limit", "!(i != limit)"),
            (7, 5, "x = x + 1", ""),
        }
        self.assertLessEqual(expected, self.changes())

    def test_a_loop_condition_only_where_it_stands(self):
        turned = {m.original for m in self.found if m.kind == "condition"}
        self.assertEqual(turned, {"x < limit && on", "i != limit"})

    def test_nothing_in_comments_strings_or_other_files(self):
        for mutant in self.found:
            self.assertGreater(mutant.line, 2, mutant)
            self.assertNotEqual(mutant.line, 5, mutant)

    def test_a_mutant_applied_changes_only_its_span(self):
        slip = next(m for m in self.found if m.original == "<" and m.replacement == "<=")
        changed = slip.apply(Fixture).splitlines()
        self.assertEqual(changed[5], "  if (x <= limit && on) {")
        self.assertEqual(changed[:5] + changed[6:], Fixture.splitlines()[:5] + Fixture.splitlines()[6:])


# A project of its own: a function, its test that misses one boundary, the
# presets make mutate builds with.
Project = {
    ".gitignore": "/build/\n/build-*/\n",
    "CMakeLists.txt": """\
        cmake_minimum_required(VERSION 3.20)
        project(fixture LANGUAGES CXX)
        enable_testing()
        add_executable(below_test below_test.cpp below.cpp)
        add_test(NAME below_test COMMAND below_test)
        """,
    "CMakePresets.json": """\
        {"version": 6,
         "configurePresets": [{"name": "default", "binaryDir": "${sourceDir}/build"}],
         "testPresets": [{"name": "default", "configurePreset": "default"}]}
        """,
    "below.cpp": """\
        bool Below(int x, int limit) { return x < limit; }
        """,
    "below_test.cpp": """\
        bool Below(int x, int limit);
        int main() { return Below(1, 5) && !Below(9, 5) ? 0 : 1; }
        """,
}


class Run(unittest.TestCase):
    def test_the_missed_boundary_survives_and_the_rest_is_killed(self):
        with tempfile.TemporaryDirectory(prefix="accrue-mutate-") as top:
            for name, text in Project.items():
                with open(os.path.join(top, name), "w") as written:
                    written.write(textwrap.dedent(text))
            subprocess.run(["git", "init", "-q", top], check=True)
            result = subprocess.run(
                [os.path.join(Here, "..", "mutate"), "--top", top, "--files", "below.cpp",
                 "--jobs", "2", "--workers", "2"],
                capture_output=True, text=True, timeout=600)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            with open(os.path.join(top, "build-mutate", "report.txt")) as written:
                report = written.read()
            # x <= limit: Below(5, 5) is not asked.
            self.assertIn("below.cpp:1:41: survived: comparison: < -> <=", report)
            self.assertIn("tests run: the tests that name below.cpp (below_test); then "
                          "the whole suite, ctest --preset default (1)", report)
            # x > limit: both asked cases tell it.
            self.assertNotIn("< -> >", report)
            self.assertRegex(report, r"below.cpp: \d+ killed, 1 survived")


if __name__ == "__main__":
    unittest.main()
