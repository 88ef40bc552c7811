// Turns the 80 x 25 cell model into the bytes that bring a terminal's
// screen up to date. Two screens are compared: the cells the program holds
// and the cells the terminal shows; only the cells that differ are sent,
// with as few cursor moves and colour changes as the terminal's remembered
// state allows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "screen/console.h"

// Bytes on their way to the terminal. Large enough for a whole screen
// redrawn in the costliest way.
struct Buffer {
  static constexpr size_t Capacity = 128 * 1024;
  uint8_t bytes[Capacity];
  size_t length = 0;
};

// Appends bytes; bytes that would not fit are dropped whole.
void AppendBytes(Buffer& out, std::string_view bytes);

// How the terminal shows the cursor's shape.
enum class CursorShapes : uint8_t {
  None,          // not at all: only shown or hidden
  Decscusr,      // CSI Ps SP q, as xterm and most others
  LinuxConsole,  // CSI ? Ps c, the Linux console's own form
};

// What the terminal does beyond the ECMA-48 sequences that every current
// terminal speaks, or lacks of them, as its terminfo entry tells. The
// defaults are that baseline, for a terminal that terminfo does not know.
struct TerminalCaps {
  bool backgroundErase = false;  // bce: erased cells take the background in force
  bool eraseCharacters = false;  // ech: CSI Pn X blanks cells without moving the cursor
  bool repeatCharacter = false;  // rep: CSI Pn b repeats the glyph just written
  bool shiftRows = true;         // a scroll region, lines inserted and deleted in it
  bool truecolor = false;        // colours as 24-bit values instead of the sixteen
  CursorShapes cursorShape = CursorShapes::Decscusr;
  bool synchronized = true;  // frames marked for synchronized output (DEC mode 2026)
  // The cursor's colour set by OSC 12 for the run, and given back at the end
  // (TerminalEndBytes).
  bool cursorColour = false;
};

// What the terminal shows, as far as it is known from what was sent.
struct RenderState {
  uint8_t front[ScreenBytes] = {};  // the cells the terminal shows, as VideoMemory holds them
  bool frontKnown = false;          // false: every cell is drawn anew
  bool rowStale[ScreenRows] = {};   // rows a shift brought in: drawn anew
  int column = -1, row = -1;        // the terminal's cursor, 0-based; -1 unknown
  int foreground = -1, background = -1, blink = -1;  // colours last sent; -1 unknown
  // Whether bold may be on: the Linux console turns it on with every bright
  // foreground (SGR 90 to 97) and shows every later dark one bright until
  // SGR 22 or 0. 1 may be on, 0 off, -1 unknown.
  int bold = -1;
  int cursorShown = -1;  // 1 shown as an underline, 0 hidden, -1 unknown
  // The terminal's own background is in force (SGR 0 or 49, no background
  // sent since): cells it fills by itself take it.
  bool ownBackground = false;
  TerminalCaps caps;
};

// Forgets what the terminal shows (it was cleared, resized or resumed), so
// that the next render draws every cell, colours and cursor anew.
void InvalidateRenderState(RenderState& state);

// Appends what clears the terminal's display in its default colours, the
// cursor at the top left, and forgets what it showed.
void ClearTerminal(RenderState& state, Buffer& out);

// Appends what brings the terminal to the state the renderer relies on,
// whatever an earlier program left: no insert or origin mode, autowrap on,
// ASCII in G0 and G0 in use, the keypad and cursor keys in their normal
// modes, no modifyOtherKeys, kitty keyboard protocol, mouse reports or
// bracketed paste.
void StartTerminal(Buffer& out);
// Where the terminal takes a cursor colour, appends what gives the cursor
// the text mode's: light grey, which shows on the black working area.
void SetCursorColour(const TerminalCaps& caps, Buffer& out);
// The bytes that leave the terminal as a well-behaved program does at its
// end: colours reset, autowrap on, the cursor shown in the terminal's own
// shape (cursorStyle: the DECSCUSR style it had, 0 its default) and its own
// colour (cursorColour: the colour it had, as the terminal told it, set
// again by OSC 12; empty, or longer than CursorColourLongest: its default,
// by OSC 112), modifyOtherKeys at the terminal's default. Written into out
// (capacity bytes at least TerminalEndLongest); returns their length.
inline constexpr size_t CursorColourLongest = 32;
inline constexpr size_t TerminalEndLongest = 80;
size_t TerminalEndBytes(const TerminalCaps& caps, int cursorStyle, char* out,
                        std::string_view cursorColour = {});

// Marks the bytes of out as one frame of synchronized output, where the
// terminal takes the marks and there are any bytes.
void MarkSynchronized(const TerminalCaps& caps, Buffer& out);

// Appends to out what brings the terminal from state to the cells of
// videoMemory (ScreenBytes bytes), with its cursor at the given 0-based
// position and shaped as cursorShape says, and updates state to match.
// Where a band of rows has moved up or down (a window scrolled or a line
// inserted), the terminal shifts those rows itself and only the rest is
// sent. Appends nothing when the terminal shows all of it already.
void RenderScreen(RenderState& state, const uint8_t* videoMemory, int cursorColumn, int cursorRow,
                  uint16_t cursorShape, Buffer& out);
