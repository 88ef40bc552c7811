/*
 * Tests how a terminal is judged, by turning each verdict into one line of words and comparing
 * that with the line expected. One test sends terminal names through ReadTerminal, so its results
 * depend on the terminfo database installed. The other hands JudgeTerminal facts built in memory
 * and needs no database entry. Both go through Describe, so a change to its words or their order
 * changes the expected lines of both tables.
 */
#include "screen/terminfo.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The decision as one readable line: usable or not, then what the terminal
// adds to the baseline or lacks of it.
std::string Describe(const TerminalVerdict& verdict) {
  // An unusable verdict hides its capabilities, so rows expecting this word check nothing else.
  if (!verdict.usable) return "unusable";
  const TerminalCaps& caps = verdict.caps;
  std::string out;
  if (verdict.title) out += "title ";
  if (caps.backgroundErase) out += "bce ";
  if (caps.eraseCharacters) out += "ech ";
  if (caps.repeatCharacter) out += "rep ";
  // Row shifting and synchronized output are named only when absent, the other capabilities when
  // present. That is why an unknown terminal reads just "decscusr".
  if (!caps.shiftRows) out += "no-shift ";
  if (caps.truecolor) out += "truecolor ";
  if (!caps.synchronized) out += "no-sync ";
  // The shape comes last and without a trailing space, so every usable line ends cleanly even when
  // no other word precedes it.
  out += caps.cursorShape == CursorShapes::Decscusr       ? "decscusr"
         : caps.cursorShape == CursorShapes::LinuxConsole ? "linux-cursor"
                                                          : "no-cursor-shape";
  return out;
}

// Entries of the database that every Debian system has (ncurses-base).
TEST(Terminfo, EntriesOfTheDatabase) {
  // The COLORTERM value "yes" shows that being set is not enough: only the two recognised values
  // add truecolor.
  struct {
    const char* term;
    const char* colorTerm;
    const char* expected;
  } cases[] = {
      {"xterm-256color", nullptr, "title bce ech rep decscusr"},
      {"xterm-256color", "truecolor", "title bce ech rep truecolor decscusr"},
      {"xterm-256color", "24bit", "title bce ech rep truecolor decscusr"},
      {"xterm-256color", "yes", "title bce ech rep decscusr"},
      {"linux", nullptr, "bce ech linux-cursor"},
      {"tmux-256color", nullptr, "title decscusr"},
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

// What the database here may lack: a hardcopy terminal, 24-bit colour by
// either extended capability, scroll regions without line insertion.
TEST(Terminfo, DecisionsFromEntries) {
  // The base case for the rows below.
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
         // Each lambda runs at once and alters its own copy, so xterm stays intact for the next
         // row.
         auto f = xterm;
         f.hardcopy = true;
         return f;
       }(),
       "unusable"},
      {"no cup",
       [&] {
         auto f = xterm;
         // A known entry without cup is unusable, unlike an unknown terminal, which gets the
         // baseline.
         f.cursorAddress = {};
         return f;
       }(),
       "unusable"},
      {"padded cup",
       [&] {
         auto f = xterm;
         // The delay after the H must not spoil the match.
         f.cursorAddress = "\x1b[%i%p1%d;%p2%dH$<5>";
         return f;
       }(),
       "bce ech rep decscusr"},
      {"direct colour",
       [&] {
         auto f = xterm;
         // COLORTERM is null for this whole table, so truecolor can come only from this fact.
         f.directColour = true;
         return f;
       }(),
       "bce ech rep truecolor decscusr"},
      {"no line insertion",
       [&] {
         auto f = xterm;
         // The scroll region and line deletion remain, yet losing insertion alone must stop row
         // shifting.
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
