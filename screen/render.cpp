// The renderer: walks the screen row by row, sends each cell that differs
// from what the terminal shows as its code-page-866 glyph in UTF-8, in
// explicit colours, and moves the terminal's cursor only where the next
// changed cell is not where the cursor already stands.
#include "screen/render.h"

#include "screen/cp866.h"

namespace {

// Attribute colours 0 to 7 (black, blue, green, cyan, red, magenta, brown,
// light grey) as the terminal numbers its colours.
constexpr int AnsiOfColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The colour text screen's sixteen colours as 24-bit values.
constexpr uint32_t PaletteRgb[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// The longest pieces a cell can cost, so that a whole screen drawn cell by
// cell, each with its own move and colours, fits the buffer.
constexpr size_t LongestMove = sizeof "\x1b[25;80H" - 1;
constexpr size_t LongestColours = sizeof "\x1b[25;38;2;170;170;170;48;2;170;170;170m" - 1;
constexpr size_t LongestGlyph = Cp866Utf8Longest;
constexpr size_t LongestCursor = sizeof "\x1b[?25l\x1b[25;80H\x1b[?25h\x1b[3 q" - 1;
static_assert(ScreenColumns * ScreenRows * (LongestMove + LongestColours + LongestGlyph) +
                      LongestCursor <
                  Buffer::Capacity,
              "a full redraw must fit the buffer");

// One escape sequence or glyph being put together before it is appended.
struct Piece {
  static constexpr size_t Capacity = 80;
  char bytes[Capacity];
  size_t length = 0;
  void Add(char byte) { bytes[length++] = byte; }
  void Add(std::string_view text) {
    for (char byte : text) Add(byte);
  }
  void AddNumber(int n) {
    if (n >= 10) AddNumber(n / 10);
    Add(static_cast<char>('0' + n % 10));
  }
  std::string_view view() const { return {bytes, length}; }
};

// The longest pieces put together, so that each fits: a move and colours
// as above, a run's repeat or erase (of 80 cells at most), a shift of rows
// (by one digit's worth of rows), and the end's bytes, which also fit the
// room their caller gives them.
constexpr size_t LongestRun = sizeof "\x1b[80X" - 1;
constexpr size_t LongestShiftPiece = sizeof "\x1b[25;25r\x1b[25;1H\x1b[4L\x1b[r" - 1;
constexpr size_t LongestEnd =
    sizeof "\x1b[?2026l\x1b[0m\x1b[?7h\x1b[>4m\x1b[?25h\x1b[6 q\x1b]12;\x1b\\" - 1 +
    CursorColourLongest;
static_assert(LongestMove <= Piece::Capacity && LongestColours <= Piece::Capacity &&
                  LongestRun <= Piece::Capacity && LongestShiftPiece <= Piece::Capacity &&
                  LongestEnd <= Piece::Capacity,
              "every piece must fit a Piece");
static_assert(LongestEnd <= TerminalEndLongest, "the end's bytes must fit their caller's room");

int ForegroundOf(uint8_t attr) {
  return attr & 0x0F;
}
int BackgroundOf(uint8_t attr) {
  return (attr >> 4) & 0x07;
}
int BlinkOf(uint8_t attr) {
  return attr >> 7;
}

bool ColoursSent(const RenderState& state, uint8_t attr) {
  return state.foreground == ForegroundOf(attr) && state.background == BackgroundOf(attr) &&
         state.blink == BlinkOf(attr);
}

void AddRgb(Piece& piece, int selector, int colour) {
  uint32_t rgb = PaletteRgb[colour];
  piece.AddNumber(selector);
  piece.Add(";2;");
  piece.AddNumber((rgb >> 16) & 0xFF);
  piece.Add(';');
  piece.AddNumber((rgb >> 8) & 0xFF);
  piece.Add(';');
  piece.AddNumber(rgb & 0xFF);
}

// One SGR with the parts of attr that differ from the colours last sent.
// The sixteen colours mean the same under the Linux console's rule (a
// bright foreground turns bold on, and bold shows every later dark one
// bright) as under the usual one: a dark foreground where bold may be on
// clears it, with SGR 22, or with a full reset where that is shorter (the
// background changes too and nothing blinks). 24-bit colours need none of
// it: the Linux console sets its bold from each of them.
void SetColours(RenderState& state, uint8_t attr, Buffer& out) {
  if (ColoursSent(state, attr)) return;
  int foreground = ForegroundOf(attr), background = BackgroundOf(attr), blink = BlinkOf(attr);
  bool sixteen = !state.caps.truecolor;
  bool clearBold = sixteen && foreground < 8 && state.bold != 0;
  Piece sgr;
  sgr.Add("\x1b[");
  const char* separator = "";
  if (clearBold) {
    bool reset = background != state.background && blink == 0;
    sgr.Add(reset ? "0" : "22");
    separator = ";";
    if (reset) state.blink = 0;
    state.bold = 0;
    state.foreground = -1;
  }
  if (blink != state.blink) {
    sgr.Add(separator);
    sgr.Add(blink ? "5" : "25");
    separator = ";";
  }
  if (foreground != state.foreground) {
    sgr.Add(separator);
    if (state.caps.truecolor)
      AddRgb(sgr, 38, foreground);
    else
      sgr.AddNumber((foreground < 8 ? 30 : 90) + AnsiOfColour[foreground & 7]);
    separator = ";";
    if (sixteen && foreground >= 8) state.bold = 1;
  }
  if (background != state.background) {
    sgr.Add(separator);
    if (state.caps.truecolor)
      AddRgb(sgr, 48, background);
    else
      sgr.AddNumber(40 + AnsiOfColour[background]);
  }
  sgr.Add('m');
  AppendBytes(out, sgr.view());
  state.ownBackground = false;
  state.foreground = foreground;
  state.background = background;
  state.blink = blink;
}

size_t GlyphLength(uint8_t code) {
  return Cp866Utf8.glyphs[code].length;
}

int DigitCount(int n) {
  return n >= 10 ? 2 : 1;
}

// Writes one cell at the terminal's cursor, which moves on; past the last
// column the terminal waits to wrap, so its cursor counts as unknown.
void PutCell(RenderState& state, const uint8_t* cell, Buffer& out) {
  SetColours(state, cell[1], out);
  AppendBytes(out, Cp866Utf8.glyphs[cell[0]].view());
  if (state.column >= 0 && state.column < ScreenColumns - 1) {
    ++state.column;
  } else {
    state.column = -1;
    state.row = -1;
  }
}

// Runs of one glyph in one colour are sent shorter where the terminal can:
// the glyph once and a repeat of it, for a glyph of one byte (rep repeats
// bytes on some terminals, not characters); or, for blanks, an erase of the
// cells in their background (the Linux console erases in the dark form of
// the foreground, so only dark ones).
constexpr int ShortestRepeat = 6;
constexpr int ShortestErase = 9;

// The cells from column on that hold the same glyph in the same colours.
int SameCells(const uint8_t* videoMemory, int column, int row) {
  const uint8_t* first = &videoMemory[(row * ScreenColumns + column) * 2];
  int same = 1;
  while (column + same < ScreenColumns && first[same * 2] == first[0] &&
         first[same * 2 + 1] == first[1])
    ++same;
  return same;
}

// Writes the cell at the cursor, or a run of it, and gives the cells sent.
int PutRun(RenderState& state, const uint8_t* videoMemory, int column, int row, Buffer& out) {
  const uint8_t* cell = &videoMemory[(row * ScreenColumns + column) * 2];
  const TerminalCaps& caps = state.caps;
  int same = caps.repeatCharacter || caps.eraseCharacters ? SameCells(videoMemory, column, row) : 1;
  Piece piece;
  piece.Add("\x1b[");
  if (caps.repeatCharacter && same >= ShortestRepeat && GlyphLength(cell[0]) == 1) {
    PutCell(state, cell, out);
    piece.AddNumber(same - 1);
    piece.Add('b');
    AppendBytes(out, piece.view());
    state.column += same - 1;
    if (state.column >= ScreenColumns) state.column = state.row = -1;  // waits to wrap
    return same;
  }
  if (caps.eraseCharacters && caps.backgroundErase && !caps.repeatCharacter &&
      same >= ShortestErase && cell[0] == ' ' && ForegroundOf(cell[1]) < 8) {
    SetColours(state, cell[1], out);
    piece.AddNumber(same);
    piece.Add('X');
    AppendBytes(out, piece.view());
    return same;  // the cursor stays
  }
  PutCell(state, cell, out);
  return 1;
}

// Brings the terminal's cursor to a cell: on the same row by a move forward
// or back, where the unchanged cells in between are not written again,
// which is shorter when they are few and need no colour change; to another
// row, or from an unknown place, by its position.
void MoveTo(RenderState& state, const uint8_t* videoMemory, int column, int row, Buffer& out) {
  if (state.row == row && state.column == column) return;
  Piece move;
  move.Add("\x1b[");
  if (state.row == row && state.column >= 0 && state.column < column) {
    int gap = column - state.column;
    size_t forwardLength = 3 + DigitCount(gap);
    size_t rewriteLength = 0;
    const uint8_t* first = &videoMemory[(row * ScreenColumns + state.column) * 2];
    for (int i = 0; i < gap && rewriteLength <= forwardLength; ++i) {
      if (!ColoursSent(state, first[i * 2 + 1])) rewriteLength = forwardLength + 1;
      rewriteLength += GlyphLength(first[i * 2]);
    }
    if (rewriteLength < forwardLength) {
      for (int i = 0; i < gap; ++i) PutCell(state, &first[i * 2], out);
      return;
    }
    move.AddNumber(gap);
    move.Add('C');
  } else if (state.row == row && state.column > column) {
    move.AddNumber(state.column - column);
    move.Add('D');
  } else {
    move.AddNumber(row + 1);
    move.Add(';');
    move.AddNumber(column + 1);
    move.Add('H');
  }
  AppendBytes(out, move.view());
  state.column = column;
  state.row = row;
}

// Rows shifted by at most this many in one update are recognised.
constexpr int LongestShift = 4;
static_assert(LongestShift < 10, "LongestShiftPiece counts one digit for the shift");
// A shift must save more cells than its sequences cost in bytes.
constexpr int ShiftCost = 32;

// How many cells of row `row` of videoMemory the terminal shows already in
// its row `from`.
int CountMatchingCells(const RenderState& state, const uint8_t* videoMemory, int row, int from) {
  if (state.rowStale[from]) return 0;
  const uint8_t* wanted = &videoMemory[row * ScreenColumns * 2];
  const uint8_t* shown = &state.front[from * ScreenColumns * 2];
  int matching = 0;
  for (int i = 0; i < ScreenColumns * 2; i += 2)
    matching += wanted[i] == shown[i] && wanted[i + 1] == shown[i + 1];
  return matching;
}

// Rows top to bottom shifted by `by` rows, down when positive; the rows it
// brings in are blank on the terminal and drawn anew.
struct Shift {
  int top = 0, bottom = 0, by = 0;
  int gain = ShiftCost;  // cells that need not be sent, less the shift's cost
};

// The shift of a band of rows that saves the most, if any saves enough.
Shift FindShift(const RenderState& state, const uint8_t* videoMemory) {
  int same[ScreenRows];
  int differing = 0;
  for (int row = 0; row < ScreenRows; ++row) {
    same[row] = CountMatchingCells(state, videoMemory, row, row);
    differing += ScreenColumns - same[row];
  }
  Shift best;
  if (differing <= best.gain) return best;  // no shift can save enough
  for (int by = -LongestShift; by <= LongestShift; ++by) {
    if (by == 0) continue;
    // Running sums over the rows: of the cells a row gains by receiving
    // the row `by` away, and of the cells it shows already.
    int movedSum[ScreenRows + 1] = {0}, sameSum[ScreenRows + 1] = {0};
    for (int row = 0; row < ScreenRows; ++row) {
      int from = row - by;
      int moved = from >= 0 && from < ScreenRows
                      ? CountMatchingCells(state, videoMemory, row, from) - same[row]
                      : 0;
      movedSum[row + 1] = movedSum[row] + moved;
      sameSum[row + 1] = sameSum[row] + same[row];
    }
    int span = by > 0 ? by : -by;
    for (int top = 0; top + span < ScreenRows; ++top) {
      for (int bottom = top + span; bottom < ScreenRows; ++bottom) {
        // Rows that receive other rows gain; rows brought in lose what
        // they showed already.
        int firstMoved = by > 0 ? top + span : top;
        int lastMoved = by > 0 ? bottom : bottom - span;
        int firstNew = by > 0 ? top : bottom - span + 1;
        int gain = movedSum[lastMoved + 1] - movedSum[firstMoved] -
                   (sameSum[firstNew + span] - sameSum[firstNew]);
        if (gain > best.gain) best = {top, bottom, by, gain};
      }
    }
  }
  return best;
}

// The background back to the terminal's own, before it fills cells by
// itself: most terminals paint inserted and scrolled-in lines in the
// background in force, across their whole width, beyond the screen's 80
// columns too. SGR 49 alone, since the foreground is often the next cell's
// too.
void ResetBackground(RenderState& state, Buffer& out) {
  if (state.ownBackground) return;
  AppendBytes(out, "\x1b[49m");
  state.background = -1;
  state.ownBackground = true;
}

// Shifts the rows on the terminal: a scroll region around them, lines
// inserted or deleted at its top, the whole screen as the region again.
// The lines brought in are blank in the terminal's own background.
void ApplyShift(RenderState& state, const Shift& shift, Buffer& out) {
  int span = shift.by > 0 ? shift.by : -shift.by;
  ResetBackground(state, out);
  Piece piece;
  piece.Add("\x1b[");
  piece.AddNumber(shift.top + 1);
  piece.Add(';');
  piece.AddNumber(shift.bottom + 1);
  piece.Add("r\x1b[");
  piece.AddNumber(shift.top + 1);
  piece.Add(";1H\x1b[");
  piece.AddNumber(span);
  piece.Add(shift.by > 0 ? "L" : "M");
  piece.Add("\x1b[r");
  AppendBytes(out, piece.view());
  constexpr int RowBytes = ScreenColumns * 2;
  auto copyRow = [&state](int from, int to) {
    for (int i = 0; i < RowBytes; ++i)
      state.front[to * RowBytes + i] = state.front[from * RowBytes + i];
    state.rowStale[to] = state.rowStale[from];
  };
  if (shift.by > 0) {
    for (int row = shift.bottom; row >= shift.top + span; --row) copyRow(row - span, row);
    for (int row = shift.top; row < shift.top + span; ++row) state.rowStale[row] = true;
  } else {
    for (int row = shift.top; row <= shift.bottom - span; ++row) copyRow(row + span, row);
    for (int row = shift.bottom - span + 1; row <= shift.bottom; ++row) state.rowStale[row] = true;
  }
  state.column = state.row = -1;  // setting the region moves the cursor
}

}  // namespace

void AppendBytes(Buffer& out, std::string_view bytes) {
  if (bytes.size() > Buffer::Capacity - out.length) return;
  for (char byte : bytes) out.bytes[out.length++] = static_cast<uint8_t>(byte);
}

void InvalidateRenderState(RenderState& state) {
  state.frontKnown = false;
  state.column = state.row = -1;
  state.foreground = state.background = state.blink = state.bold = -1;
  state.ownBackground = false;
  state.cursorShown = -1;
}

void RenderScreen(RenderState& state, const uint8_t* videoMemory, int cursorColumn, int cursorRow,
                  uint16_t cursorShape, Buffer& out) {
  bool shown = ShowsCursor(cursorShape);
  if (!shown && state.cursorShown != 0) {  // hidden before drawing, so it never flickers
    AppendBytes(out, "\x1b[?25l");
    state.cursorShown = 0;
  }

  if (state.frontKnown && state.caps.shiftRows) {
    Shift shift = FindShift(state, videoMemory);
    if (shift.by != 0) ApplyShift(state, shift, out);
  }

  for (int offset = 0; offset < ScreenBytes;) {
    const uint8_t* cell = &videoMemory[offset];
    const uint8_t* front = &state.front[offset];
    int index = offset / 2;
    if (state.frontKnown && !state.rowStale[index / ScreenColumns] && front[0] == cell[0] &&
        front[1] == cell[1]) {
      offset += 2;
      continue;
    }
    MoveTo(state, videoMemory, index % ScreenColumns, index / ScreenColumns, out);
    int cells = PutRun(state, videoMemory, index % ScreenColumns, index / ScreenColumns, out);
    for (int i = 0; i < cells * 2; ++i) state.front[offset + i] = videoMemory[offset + i];
    offset += cells * 2;
  }
  state.frontKnown = true;
  for (bool& stale : state.rowStale) stale = false;

  if (cursorColumn < 0 || cursorColumn >= ScreenColumns) cursorColumn = ScreenColumns - 1;
  if (cursorRow < 0 || cursorRow >= ScreenRows) cursorRow = ScreenRows - 1;
  MoveTo(state, videoMemory, cursorColumn, cursorRow, out);

  if (shown && state.cursorShown != 1) {  // every visible shape shows as a blinking underline
    AppendBytes(out, "\x1b[?25h");
    if (state.caps.cursorShape == CursorShapes::Decscusr) AppendBytes(out, "\x1b[3 q");
    if (state.caps.cursorShape == CursorShapes::LinuxConsole) AppendBytes(out, "\x1b[?2c");
    state.cursorShown = 1;
  }
}

void ClearTerminal(RenderState& state, Buffer& out) {
  AppendBytes(out, "\x1b[0m\x1b[H\x1b[2J");
  InvalidateRenderState(state);
  state.blink = 0;
  state.bold = 0;
  state.ownBackground = true;
}

void StartTerminal(Buffer& out) {
  AppendBytes(out,
              "\x1b[4l"                                                    // replace, not insert
              "\x1b[?1;6;9;1000;1001;1002;1003;1004;1005;1006;1015;2004l"  // cursor keys, origin,
                                                                           // mouse, focus, paste
              "\x1b[?7h"                                                   // autowrap
              "\x1b>"                                                      // numeric keypad
              "\x1b(B\x0f"                                                 // ASCII in G0, G0 in use
              "\x1b[>4;0m"                                                 // no modifyOtherKeys
              "\x1b[=0;1u");  // no kitty keyboard flags
}

void SetCursorColour(const TerminalCaps& caps, Buffer& out) {
  if (caps.cursorColour) AppendBytes(out, "\x1b]12;#aaaaaa\x1b\\");
}

size_t TerminalEndBytes(const TerminalCaps& caps, int cursorStyle, char* out,
                        std::string_view cursorColour) {
  Piece end;
  if (caps.synchronized) end.Add("\x1b[?2026l");  // a frame cut short is not left pending
  end.Add("\x1b[0m\x1b[?7h\x1b[>4m\x1b[?25h");
  if (caps.cursorShape == CursorShapes::Decscusr) {
    end.Add("\x1b[");
    end.AddNumber(cursorStyle >= 0 && cursorStyle <= 6 ? cursorStyle : 0);
    end.Add(" q");
  }
  if (caps.cursorShape == CursorShapes::LinuxConsole) end.Add("\x1b[?0c");
  if (caps.cursorColour && !cursorColour.empty() && cursorColour.size() <= CursorColourLongest) {
    end.Add("\x1b]12;");
    end.Add(cursorColour);
    end.Add("\x1b\\");
  } else if (caps.cursorColour) {
    end.Add("\x1b]112\x1b\\");
  }
  for (size_t i = 0; i < end.length; ++i) out[i] = end.bytes[i];
  return end.length;
}

void MarkSynchronized(const TerminalCaps& caps, Buffer& out) {
  constexpr std::string_view Begin = "\x1b[?2026h", End = "\x1b[?2026l";
  if (!caps.synchronized || out.length == 0 ||
      out.length + Begin.size() + End.size() > Buffer::Capacity)
    return;
  for (size_t i = out.length; i-- > 0;) out.bytes[i + Begin.size()] = out.bytes[i];
  for (size_t i = 0; i < Begin.size(); ++i) out.bytes[i] = static_cast<uint8_t>(Begin[i]);
  out.length += Begin.size();
  AppendBytes(out, End);
}
