// The terminfo look-up, through libtinfo alone: the entry is loaded, its few
// capabilities read and the entry freed again. Nothing of curses' screen
// handling is used. <term.h> defines a macro for every capability name, so
// it is included here and nowhere else.
#include "screen/terminal/terminfo.h"

#include <stdint.h>
#include <string.h>
#include <term.h>

namespace {

constexpr std::string_view EcmaCursorAddress = "%i%p1%d;%p2%dH";

bool StartsWithCsi(std::string_view sequence) {
  return sequence.size() > 2 && sequence[0] == '\x1b' && sequence[1] == '[';
}

bool AnnouncesTruecolor(const char* colorTerm) {
  return colorTerm && (strcmp(colorTerm, "truecolor") == 0 || strcmp(colorTerm, "24bit") == 0);
}

// A string capability, empty where the entry lacks it or has it cancelled.
std::string_view StringCap(const char* name) {
  char* value = tigetstr(name);
  // (char*)-1 where the name is not that of a string capability.
  if (value == nullptr || reinterpret_cast<uintptr_t>(value) == UINTPTR_MAX) return {};
  return value;
}

bool HasString(const char* name) {
  return !StringCap(name).empty();
}

bool HasFlag(const char* name) {
  return tigetflag(name) > 0;
}

}  // namespace

TerminalVerdict JudgeTerminal(const TerminfoFacts& facts, const char* colorTerm) {
  TerminalVerdict verdict;
  verdict.caps.truecolor = AnnouncesTruecolor(colorTerm);
  if (!facts.known) return verdict;  // the baseline, which nearly every terminal speaks
  verdict.usable = !facts.hardcopy && StartsWithCsi(facts.cursorAddress) &&
                   facts.cursorAddress.find(EcmaCursorAddress) != std::string_view::npos;
  TerminalCaps& caps = verdict.caps;
  caps.backgroundErase = facts.backgroundErase;
  caps.eraseCharacters = facts.eraseCharacters;
  caps.repeatCharacter = facts.repeatCharacter;
  caps.shiftRows = facts.scrollRegion && facts.insertLines && facts.deleteLines;
  caps.truecolor = caps.truecolor || facts.directColour;
  if (facts.cursorStyle)
    caps.cursorShape = CursorShapes::Decscusr;
  else if (facts.cursorNormal.find("\x1b[?0c") != std::string_view::npos)
    caps.cursorShape = CursorShapes::LinuxConsole;
  else
    caps.cursorShape = CursorShapes::None;
  return verdict;
}

TerminalVerdict ReadTerminal(const char* term, const char* colorTerm) {
  TerminfoFacts facts;
  int found = 0;
  // With an error pointer, setupterm neither prints nor exits; 1 is an
  // entry found, 0 none (or a generic one), -1 no database.
  if (term == nullptr || *term == 0) return JudgeTerminal(facts, colorTerm);
  setupterm(term, -1, &found);
  if (found != 1) return JudgeTerminal(facts, colorTerm);
  facts.known = true;
  facts.hardcopy = HasFlag("hc");
  facts.cursorAddress = StringCap("cup");
  facts.backgroundErase = HasFlag("bce");
  facts.eraseCharacters = HasString("ech");
  facts.repeatCharacter = HasString("rep");
  facts.scrollRegion = HasString("csr");
  facts.insertLines = HasString("il") || HasString("il1");
  facts.deleteLines = HasString("dl") || HasString("dl1");
  facts.cursorStyle = HasString("Ss");
  facts.cursorNormal = StringCap("cnorm");
  facts.directColour = HasFlag("RGB") || HasFlag("Tc") || tigetnum("RGB") > 0 || HasString("RGB");
  TerminalVerdict verdict = JudgeTerminal(facts, colorTerm);  // before the entry is freed
  del_curterm(cur_term);
  return verdict;
}
