/*
 * Runs KnowTerminal over a table of made-up terminals, each with its own answer, TERM and
 * environment. The look-up reads a map and not the process's variables, so the terminal the test
 * runs in cannot change a result. Each case replaces the whole map before its call, so nothing
 * carries over from the one before.
 */
#include "screen/terminal/identity.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// The environment of the case being looked at.
std::map<std::string, std::string> Environment;

// Null for a missing name, as getenv gives it; a variable set empty gives a pointer to an empty
// string, so the two stay apart.
const char* LookUp(const char* name) {
  auto found = Environment.find(name);
  return found == Environment.end() ? nullptr : found->second.c_str();
}

TEST(Identity, KnownByTheirAnswerOrTheirVariables) {
  struct {
    const char* name;
    const char* version;
    const char* term;
    std::map<std::string, std::string> environment;
    // One flag serves for both capabilities, since each entry of KnownTerminals sets both; an
    // entry with one alone would need a second flag here.
    bool known;
  } cases[] = {
      {"xterm's answer", "XTerm(379)", "xterm", {}, true},
      {"tmux's answer", "tmux 3.3a", "tmux-256color", {}, true},
      {"kitty's answer", "kitty(0.26.5)", "xterm-kitty", {}, true},
      {"an answer of no terminal known", "Unknown 1.0", "xterm", {}, false},
      {"st: no answer, no variable", "", "st-256color", {}, false},
      {"rxvt-unicode: no answer", "", "rxvt-unicode-256color", {{"COLORTERM", "rxvt-xpm"}}, false},
      {"VTE by its variable", "", "xterm-256color", {{"VTE_VERSION", "7006"}}, true},
      {"mlterm by its variable", "", "mlterm", {{"MLTERM", "3.9.0"}}, true},
      {"kitty by its variable", "", "xterm-kitty", {{"KITTY_WINDOW_ID", "1"}}, true},
      {"tmux by its variable", "", "screen-256color", {{"TMUX", "/tmp/tmux-0/default,1,0"}}, true},
      {"st started from VTE", "", "st-256color", {{"VTE_VERSION", "7006"}}, false},
      {"rxvt-unicode started from tmux", "", "rxvt-unicode", {{"TMUX", "/tmp/t,1,0"}}, false},
      {"a variable set empty", "", "xterm-256color", {{"VTE_VERSION", ""}}, false},
      {"no TERM", "", nullptr, {{"VTE_VERSION", "7006"}}, false},
      {"VTE's variable beside an unknown answer",
       "Other(1)",
       "xterm-256color",
       {{"VTE_VERSION", "7600"}},
       true},
  };
  for (const auto& c : cases) {
    Environment = c.environment;
    const TerminalKnowledge knowledge = KnowTerminal(c.version, c.term, LookUp);
    EXPECT_EQ(knowledge.titleStack, c.known) << c.name;
    EXPECT_EQ(knowledge.cursorShapes, c.known) << c.name;
  }
}

}  // namespace
