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
constexpr size_t LongestGlyph = 3;
constexpr size_t LongestCursor = sizeof "\x1b[?25l\x1b[25;80H\x1b[?25h\x1b[3 q" - 1;
static_assert(ScreenColumns * ScreenRows * (LongestMove + LongestColours + LongestGlyph) +
                      LongestCursor <
                  Buffer::Capacity,
              "a full redraw must fit the buffer");

// One escape sequence or glyph being put together before it is appended.
struct Piece {
  char bytes[64];
  size_t length = 0;
  void Add(char byte) { bytes[length++] = byte; }
  void Add(std::string_view text) {
    for (char byte : text) Add(byte);
  }
  void AddNumber(int n) {
    if (n >= 10) AddNumber(n / 10);
    Add(static_cast<char>('0' + n % 10));
  }
  std::string_view View() const { return {bytes, length}; }
};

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
void SetColours(RenderState& state, uint8_t attr, Buffer& out) {
  if (ColoursSent(state, attr)) return;
  int foreground = ForegroundOf(attr), background = BackgroundOf(attr), blink = BlinkOf(attr);
  Piece sgr;
  sgr.Add("\x1b[");
  const char* separator = "";
  if (blink != state.blink) {
    sgr.Add(blink ? "5" : "25");
    separator = ";";
  }
  if (foreground != state.foreground) {
    sgr.Add(separator);
    if (state.truecolor)
      AddRgb(sgr, 38, foreground);
    else
      sgr.AddNumber((foreground < 8 ? 30 : 90) + AnsiOfColour[foreground & 7]);
    separator = ";";
  }
  if (background != state.background) {
    sgr.Add(separator);
    if (state.truecolor)
      AddRgb(sgr, 48, background);
    else
      sgr.AddNumber(40 + AnsiOfColour[background]);
  }
  sgr.Add('m');
  AppendBytes(out, sgr.View());
  state.foreground = foreground;
  state.background = background;
  state.blink = blink;
}

void AddGlyph(Piece& piece, uint8_t code) {
  char32_t ch = Cp866Glyphs[code];
  if (ch < 0x80) {
    piece.Add(static_cast<char>(ch));
  } else if (ch < 0x800) {
    piece.Add(static_cast<char>(0xC0 | (ch >> 6)));
    piece.Add(static_cast<char>(0x80 | (ch & 0x3F)));
  } else {
    piece.Add(static_cast<char>(0xE0 | (ch >> 12)));
    piece.Add(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    piece.Add(static_cast<char>(0x80 | (ch & 0x3F)));
  }
}

size_t GlyphLength(uint8_t code) {
  char32_t ch = Cp866Glyphs[code];
  return ch < 0x80 ? 1 : ch < 0x800 ? 2 : 3;
}

int DigitCount(int n) {
  return n >= 10 ? 2 : 1;
}

// Writes one cell at the terminal's cursor, which moves on; past the last
// column the terminal waits to wrap, so its cursor counts as unknown.
void PutCell(RenderState& state, const uint8_t* cell, Buffer& out) {
  SetColours(state, cell[1], out);
  Piece glyph;
  AddGlyph(glyph, cell[0]);
  AppendBytes(out, glyph.View());
  if (state.column >= 0 && state.column < ScreenColumns - 1) {
    ++state.column;
  } else {
    state.column = -1;
    state.row = -1;
  }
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
  AppendBytes(out, move.View());
  state.column = column;
  state.row = row;
}

}  // namespace

void AppendBytes(Buffer& out, std::string_view bytes) {
  if (bytes.size() > Buffer::Capacity - out.length) return;
  for (char byte : bytes) out.bytes[out.length++] = static_cast<uint8_t>(byte);
}

void InvalidateRenderState(RenderState& state) {
  state.frontKnown = false;
  state.column = state.row = -1;
  state.foreground = state.background = state.blink = -1;
  state.cursorShown = -1;
}

void RenderScreen(RenderState& state, const uint8_t* videoMemory, int cursorColumn, int cursorRow,
                  uint16_t cursorShape, Buffer& out) {
  bool shown = (cursorShape & 0x2000) == 0;
  if (!shown && state.cursorShown != 0) {  // hidden before drawing, so it never flickers
    AppendBytes(out, "\x1b[?25l");
    state.cursorShown = 0;
  }

  for (int offset = 0; offset < ScreenBytes; offset += 2) {
    const uint8_t* cell = &videoMemory[offset];
    uint8_t* front = &state.front[offset];
    if (state.frontKnown && front[0] == cell[0] && front[1] == cell[1]) continue;
    int index = offset / 2;
    MoveTo(state, videoMemory, index % ScreenColumns, index / ScreenColumns, out);
    PutCell(state, cell, out);
    front[0] = cell[0];
    front[1] = cell[1];
  }
  state.frontKnown = true;

  if (cursorColumn < 0 || cursorColumn >= ScreenColumns) cursorColumn = ScreenColumns - 1;
  if (cursorRow < 0 || cursorRow >= ScreenRows) cursorRow = ScreenRows - 1;
  MoveTo(state, videoMemory, cursorColumn, cursorRow, out);

  if (shown && state.cursorShown != 1) {  // every visible shape shows as a blinking underline
    AppendBytes(out, "\x1b[?25h\x1b[3 q");
    state.cursorShown = 1;
  }
}
