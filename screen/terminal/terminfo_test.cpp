#include "screen/terminal/terminfo.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// The decision as one readable line: usable or not, then what the terminal
// adds to the baseline or lacks of it.
std::string Describe(const TerminalVerdict& verdict) {
  if (!verdict.usable) return "unusable";
  const TerminalCaps& caps = verdict.caps;
  std::string out;
  if (caps.backgroundErase) out += "bce ";
  if (caps.eraseCharacters) out += "ech ";
  if (caps.repeatCharacter) out += "rep ";
  if (!caps.shiftRows) out += "no-shift ";
  if (caps.truecolor) out += "truecolor ";
  if (!caps.synchronized) out += "no-sync ";
  out += caps.cursorShape == CursorShapes::Decscusr       ? "decscusr"
         : caps.cursorShape == CursorShapes::LinuxConsole ? "linux-cursor"
                                                          : "no-cursor-shape";
  return out;
}

// Entries of the database that every Debian system has (ncurses-base).
TEST(Terminfo, EntriesOfTheDatabase) {
  struct {
    const char* term;
    const char* colorTerm;
    const char* expected;
  } cases[] = {
      {"xterm-256color", nullptr, "bce ech rep decscusr"},
      {"xterm-256color", "truecolor", "bce ech rep truecolor decscusr"},
      {"xterm-256color", "24bit", "bce ech rep truecolor decscusr"},
      {"xterm-256color", "yes", "bce ech rep decscusr"},
      {"linux", nullptr, "bce ech linux-cursor"},
      {"tmux-256color", nullptr, "decscusr"},
      {"screen-256color", nullptr, "no-cursor-shape"},
      {"ansi", nullptr, "ech rep no-shift no-cursor-shape"},  // no scroll region
      {"pcansi", nullptr, "no-shift no-cursor-shape"},
      {"dumb", nullptr, "unusable"},  // no cursor addressing
      {"vt52", nullptr, "unusable"},  // addressing, but not ECMA-48's
      // Unknown to the database, or no TERM: the baseline.
      {"accrue-no-such-terminal", nullptr, "decscusr"},
      {"accrue-no-such-terminal", "truecolor", "truecolor decscusr"},
      {"", nullptr, "decscusr"},
      {nullptr, nullptr, "decscusr"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Describe(ReadTerminal(c.term, c.colorTerm)), c.expected)
        << (c.term ? c.term : "(none)") << " " << (c.colorTerm ? c.colorTerm : "");
}

// Entries compiled here with tic into a database of the test's own: rows
// are shifted wherever there is a scroll region and lines can be inserted
// and deleted, by the capabilities that take a count or by those that
// shift one line.
TEST(Terminfo, EntriesCompiledHere) {
  char folder[] = "/tmp/accrue-terminfo-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string source = std::string(folder) + "/entries.src";
  FILE* file = fopen(source.c_str(), "w");
  ASSERT_NE(file, nullptr);
  fputs(
      "accrue-counted|lines inserted and deleted by count alone,\n"
      "\tam, cols#80, lines#25, cup=\\E[%i%p1%d;%p2%dH, csr=\\E[%i%p1%d;%p2%dr,\n"
      "\til=\\E[%p1%dL, dl=\\E[%p1%dM,\n"
      "accrue-single|lines inserted and deleted one at a time,\n"
      "\tam, cols#80, lines#25, cup=\\E[%i%p1%d;%p2%dH, csr=\\E[%i%p1%d;%p2%dr,\n"
      "\til1=\\E[L, dl1=\\E[M,\n"
      "accrue-no-region|lines inserted and deleted, no scroll region,\n"
      "\tam, cols#80, lines#25, cup=\\E[%i%p1%d;%p2%dH, il=\\E[%p1%dL, dl=\\E[%p1%dM,\n",
      file);
  fclose(file);
  const std::string compile = "tic -x -o " + std::string(folder) + " " + source + " 2>&1";
  ASSERT_EQ(system(compile.c_str()), 0) << compile;
  setenv("TERMINFO", folder, 1);
  EXPECT_EQ(Describe(ReadTerminal("accrue-counted", nullptr)), "no-cursor-shape");
  EXPECT_EQ(Describe(ReadTerminal("accrue-single", nullptr)), "no-cursor-shape");
  EXPECT_EQ(Describe(ReadTerminal("accrue-no-region", nullptr)), "no-shift no-cursor-shape");
  unsetenv("TERMINFO");
  std::filesystem::remove_all(folder);
}

// What the database here may lack: a hardcopy terminal, 24-bit colour by
// either extended capability, scroll regions without line insertion.
TEST(Terminfo, DecisionsFromEntries) {
  TerminfoFacts xterm = {.known = true,
                         .cursorAddress = "\x1b[%i%p1%d;%p2%dH",
                         .backgroundErase = true,
                         .eraseCharacters = true,
                         .repeatCharacter = true,
                         .scrollRegion = true,
                         .insertLines = true,
                         .deleteLines = true,
                         .cursorStyle = true};
  struct {
    const char* name;
    TerminfoFacts facts;
    const char* expected;
  } cases[] = {
      {"xterm", xterm, "bce ech rep decscusr"},
      {"hardcopy",
       [&] {
         auto f = xterm;
         f.hardcopy = true;
         return f;
       }(),
       "unusable"},
      {"no cup",
       [&] {
         auto f = xterm;
         f.cursorAddress = {};
         return f;
       }(),
       "unusable"},
      {"padded cup",
       [&] {
         auto f = xterm;
         f.cursorAddress = "\x1b[%i%p1%d;%p2%dH$<5>";
         return f;
       }(),
       "bce ech rep decscusr"},
      {"direct colour",
       [&] {
         auto f = xterm;
         f.directColour = true;
         return f;
       }(),
       "bce ech rep truecolor decscusr"},
      {"no line insertion",
       [&] {
         auto f = xterm;
         f.insertLines = false;
         return f;
       }(),
       "bce ech rep no-shift decscusr"},
      {"no line deletion",
       [&] {
         auto f = xterm;
         f.deleteLines = false;
         return f;
       }(),
       "bce ech rep no-shift decscusr"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Describe(JudgeTerminal(c.facts, nullptr)), c.expected) << c.name;
}

}  // namespace
