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

// What the terminal shows, as far as it is known from what was sent.
struct RenderState {
  uint8_t front[ScreenBytes] = {};  // the cells the terminal shows, as VideoMemory holds them
  bool frontKnown = false;          // false: every cell is drawn anew
  bool rowStale[ScreenRows] = {};   // rows a shift brought in: drawn anew
  int column = -1, row = -1;        // the terminal's cursor, 0-based; -1 unknown
  int foreground = -1, background = -1, blink = -1;  // colours last sent; -1 unknown
  int cursorShown = -1;    // 1 shown as an underline, 0 hidden, -1 unknown
  bool truecolor = false;  // colours as 24-bit values instead of the sixteen
};

// Forgets what the terminal shows (it was cleared, resized or resumed), so
// that the next render draws every cell, colours and cursor anew.
void InvalidateRenderState(RenderState& state);

// Appends to out what brings the terminal from state to the cells of
// videoMemory (ScreenBytes bytes), with its cursor at the given 0-based
// position and shaped as cursorShape says, and updates state to match.
// Where a band of rows has moved up or down (a window scrolled or a line
// inserted), the terminal shifts those rows itself and only the rest is
// sent. Appends nothing when the terminal shows all of it already.
void RenderScreen(RenderState& state, const uint8_t* videoMemory, int cursorColumn, int cursorRow,
                  uint16_t cursorShape, Buffer& out);
