// The terminal's capabilities as its terminfo entry tells them, turned into
// the renderer's TerminalCaps. ECMA-48 is the baseline: a terminal type that
// terminfo does not know gets it whole, a known one what its entry adds to
// it or lacks of it.
#pragma once

#include <string_view>

#include "screen/render.h"

// What an entry says, as far as the renderer cares.
struct TerminfoFacts {
  bool known = false;                   // the database has the entry
  bool hardcopy = false;                // hc: a printing terminal
  std::string_view cursorAddress = {};  // cup; empty where the entry has none
  bool backgroundErase = false;         // bce
  bool eraseCharacters = false;         // ech
  bool repeatCharacter = false;         // rep
  bool scrollRegion = false;            // csr
  bool insertLines = false;             // il or il1
  bool deleteLines = false;             // dl or dl1
  bool cursorStyle = false;             // Ss, the extended capability of DECSCUSR
  std::string_view cursorNormal = {};   // cnorm
  bool directColour = false;            // RGB or Tc, the extended capabilities of 24-bit colour
};

// Whether the terminal can show the screen at all, and how.
struct TerminalVerdict {
  bool usable = true;  // false: its cursor cannot be addressed by ECMA-48 positioning
  TerminalCaps caps;
};

// Decides from an entry's facts and COLORTERM (null where unset).
TerminalVerdict JudgeTerminal(const TerminfoFacts& facts, const char* colorTerm);

// Looks TERM up (null or empty: unknown) and decides. Never prints and
// never ends the program, whatever the database holds.
TerminalVerdict ReadTerminal(const char* term, const char* colorTerm);
