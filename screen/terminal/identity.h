// Who the terminal is, where that tells more than its terminfo entry: a
// title stack, which no capability names, and cursor shapes that some
// entries leave out. A terminal is known by its answer to XTVERSION
// (CSI > 0 q) or, where that names none known, by a variable it sets for
// the programs it runs together with the TERM it sets, so that a variable
// inherited by a terminal of another kind does not count.
#pragma once

#include <string_view>

// What a known terminal does.
struct TerminalKnowledge {
  bool titleStack = false;    // CSI 22 t pushes its title and CSI 23 t pops it again
  bool cursorShapes = false;  // DECSCUSR (CSI Ps SP q) shapes its cursor
};

// version: the text of the XTVERSION answer after its "DCS > |", empty
// where none came; term: TERM, null where unset; lookUp: where the
// variables are read (getenv).
TerminalKnowledge KnowTerminal(std::string_view version, const char* term,
                               const char* (*lookUp)(const char*));
