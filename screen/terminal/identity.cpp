// The known terminals, one table, and the look-up over it.
#include "screen/terminal/identity.h"

namespace {

// A terminal kind as its answer and its environment show it.
struct KnownTerminal {
  const char* versionName;  // how its XTVERSION answer begins
  const char* variable;     // a variable it sets for its programs
  const char* termPrefix;   // how the TERM it sets begins
  TerminalKnowledge knowledge;
};

// Those seen to keep a title stack and to shape the cursor: xterm, tmux,
// kitty, VTE's terminals (GNOME Terminal, sakura, ...) and mlterm. st and
// rxvt-unicode keep no title stack; neither answers XTVERSION nor sets a
// variable of its own, so neither is here.
constexpr KnownTerminal KnownTerminals[] = {
    {"XTerm(", "XTERM_VERSION", "xterm", {.titleStack = true, .cursorShapes = true}},
    {"tmux ", "TMUX", "tmux", {.titleStack = true, .cursorShapes = true}},
    {"tmux ", "TMUX", "screen", {.titleStack = true, .cursorShapes = true}},
    {"kitty(", "KITTY_WINDOW_ID", "xterm-kitty", {.titleStack = true, .cursorShapes = true}},
    {"VTE(", "VTE_VERSION", "xterm", {.titleStack = true, .cursorShapes = true}},
    {"mlterm", "MLTERM", "mlterm", {.titleStack = true, .cursorShapes = true}},
};

bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

bool VariableSet(const char* variable, const char* (*lookUp)(const char*)) {
  const char* value = lookUp(variable);
  return value != nullptr && *value != 0;
}

}  // namespace

TerminalKnowledge KnowTerminal(std::string_view version, const char* term,
                               const char* (*lookUp)(const char*)) {
  for (const KnownTerminal& known : KnownTerminals)
    if (!version.empty() && StartsWith(version, known.versionName)) return known.knowledge;
  for (const KnownTerminal& known : KnownTerminals)
    if (VariableSet(known.variable, lookUp) && StartsWith(term ? term : "", known.termPrefix))
      return known.knowledge;
  return {};
}
