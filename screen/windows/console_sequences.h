// What the program writes to a Windows console that acts on the control
// sequences, beyond the renderer's frames: only sequences that Microsoft
// documents for the console ("Console Virtual Terminal Sequences"), since
// a console may take another for something else (an older one reads the
// keyboard protocols' resets as underline on). Plain data, tested on every
// system.
#pragma once

#include <string_view>

#include "screen/render.h"

// What the console does of the sequences beyond the baseline, as Microsoft
// documents them for Windows 10 1809: ECH, scroll regions with lines
// inserted and deleted, 24-bit colours, the cursor shapes of DECSCUSR. The
// background of erased cells, REP and synchronized output are left out.
inline constexpr TerminalCaps WindowsConsoleCaps = {
    .backgroundErase = false,
    .eraseCharacters = true,
    .repeatCharacter = false,
    .shiftRows = true,
    .truecolor = true,
    .cursorShape = CursorShapes::Decscusr,
    .synchronized = false,
};

// The start of a picture, whatever an earlier program left: ASCII in G0
// (DEC line drawing would turn letters into lines), the keypad and the
// cursor keys in their normal modes. Insert, origin and the other modes of
// a terminal are not the console's: it has none of them to reset. The
// wrap at the last column is the output mode's.
inline constexpr std::string_view WindowsConsoleStart = "\x1b(B\x1b>\x1b[?1l";

// The end, once the scroll region is the whole console again and the
// cursor placed: colours reset, the cursor shown in the console's own
// shape.
inline constexpr std::string_view WindowsConsoleEnd = "\x1b[0m\x1b[?25h\x1b[0 q";
