// What the renderer's tests and the program's own screens are shown on: a
// screen of cells as the console holds them, a terminal emulated as far as
// the renderer may use one, and a frame rendered as the terminal back end
// sends it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "screen/cp866.h"
#include "screen/render.h"

// 80 x 25 cells, character and attribute bytes, filled with one cell.
struct Screen {
  uint8_t cells[ScreenBytes];
  explicit Screen(uint8_t ch = ' ', uint8_t attr = 0x07) {
    for (int i = 0; i < ScreenBytes; i += 2) {
      cells[i] = ch;
      cells[i + 1] = attr;
    }
  }
  void Put(int column, int row, uint8_t ch, uint8_t attr) {
    cells[(row * ScreenColumns + column) * 2] = ch;
    cells[(row * ScreenColumns + column) * 2 + 1] = attr;
  }
};

// A terminal as far as the renderer may use one: cursor positioning and
// moves along the row, SGR colours (sixteen or 24-bit), cursor visibility and
// style, a scroll region with lines inserted and deleted in it, UTF-8 text
// with the wait-to-wrap of the last column, characters erased in the colours
// in force and the last one repeated, synchronized output. Anything else,
// a control code among them, is recorded as a fault. Its colours follow the
// usual rule, or the Linux console's: there a bright foreground (SGR 90 to
// 97) also turns bold on, a dark one keeps it, only SGR 0 and 22 turn it
// off, and bold shows every foreground bright; erased cells take the dark
// form of the foreground. It may be larger than the screen, and lines it
// inserts or deletes may come in unknown or, as on most terminals, blank in
// the colours in force, across its whole width.
struct TestTerminal {
  struct Cell {
    char32_t ch = U'?';
    int foreground = -1, background = -1;  // attribute colours; -1 the terminal's default
  };
  static constexpr int MostColumns = 100, MostRows = 30;
  int columns = ScreenColumns, rows = ScreenRows;  // its size
  Cell cells[MostRows][MostColumns];
  int column = 0, row = 0;
  int top = 0, bottom = ScreenRows - 1;  // the scroll region
  bool eraseInForce = false;  // inserted lines blank in the colours in force, not unknown
  int lineShifts = 0;         // sequences that inserted or deleted lines
  bool waitingToWrap = false;
  int foreground = -1, background = -1;
  bool linuxRule = false;
  bool bold = false;
  char32_t lastPrinted = 0;  // the glyph a repeat repeats; 0 after anything else
  bool synchronized = false;
  bool cursorShown = true;
  int cursorStyle = 0;      // DECSCUSR's
  int linuxCursorType = 0;  // the Linux console's
  std::vector<std::string> faults;

  TestTerminal() = default;
  TestTerminal(int width, int height) : columns(width), rows(height), bottom(height - 1) {}

  static int ColourOfAnsi(int ansi) {
    static const int colours[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // red is 1 here, 4 in attributes
    return colours[ansi];
  }
  static int ColourOfRgb(int r, int g, int b) {
    static const char* palette[16] = {"000000", "0000aa", "00aa00", "00aaaa", "aa0000", "aa00aa",
                                      "aa5500", "aaaaaa", "555555", "5555ff", "55ff55", "55ffff",
                                      "ff5555", "ff55ff", "ffff55", "ffffff"};
    char hex[8];
    snprintf(hex, sizeof hex, "%02x%02x%02x", r, g, b);
    for (int i = 0; i < 16; ++i)
      if (std::strcmp(palette[i], hex) == 0) return i;
    return -2;
  }

  void Fault(const std::string& what) { faults.push_back(what); }

  void Select(const std::vector<int>& p) {
    for (size_t i = 0; i < p.size(); ++i) {
      int c = p[i];
      if (c == 0) {
        foreground = background = -1;
        bold = false;
      } else if (c == 22) {
        bold = false;
      } else if (c == 49) {
        background = -1;
      } else if (c >= 30 && c <= 37) {
        foreground = ColourOfAnsi(c - 30);
      } else if (c >= 90 && c <= 97) {
        foreground = ColourOfAnsi(c - 90) + 8;
        bold = bold || linuxRule;
      } else if (c >= 40 && c <= 47) {
        background = ColourOfAnsi(c - 40);
      } else if ((c == 38 || c == 48) && i + 4 < p.size() && p[i + 1] == 2) {
        (c == 38 ? foreground : background) = ColourOfRgb(p[i + 2], p[i + 3], p[i + 4]);
        if (c == 38 && linuxRule) bold = foreground >= 8;  // its own pick of bold
        i += 4;
      } else if (c != 5 && c != 25) {
        Fault("SGR " + std::to_string(c));
      }
    }
  }

  // The foreground that text takes now.
  int ShownForeground() const {
    return linuxRule && bold && foreground >= 0 ? foreground | 8 : foreground;
  }

  void Control(const std::string& params, char final) {
    char32_t repeated = lastPrinted;
    lastPrinted = 0;
    std::vector<int> p;
    bool privateMode = !params.empty() && params[0] == '?';
    std::string text = privateMode ? params.substr(1) : params;
    bool styleSpace = !text.empty() && text.back() == ' ';
    if (styleSpace) text.pop_back();
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find(';', start);
      if (end == std::string::npos) end = text.size();
      p.push_back(end > start ? std::stoi(text.substr(start, end - start)) : 0);
      start = end + 1;
    }
    if (privateMode && p == std::vector<int>{25} && (final == 'h' || final == 'l')) {
      cursorShown = final == 'h';
    } else if (privateMode && p == std::vector<int>{2026} && (final == 'h' || final == 'l')) {
      if (synchronized == (final == 'h')) Fault("synchronized output marked twice");
      synchronized = final == 'h';
    } else if (!privateMode && final == 'b' && p.size() == 1) {
      if (repeated == 0) Fault("repeat after no glyph");
      for (int n = std::max(p[0], 1); n > 0 && repeated != 0; --n) Print(repeated);
    } else if (!privateMode && final == 'X' && p.size() == 1) {
      int erasedForeground = linuxRule && foreground >= 0 ? foreground & 7 : foreground;
      for (int c = column; c < std::min(column + std::max(p[0], 1), columns); ++c)
        cells[row][c] = {U' ', erasedForeground, background};
    } else if (!privateMode && final == 'J' && p == std::vector<int>{2}) {
      for (int r = 0; r < rows; ++r) std::fill_n(cells[r], columns, Cell{U' ', -1, background});
    } else if (styleSpace && final == 'q') {
      cursorStyle = p[0];
    } else if (privateMode && final == 'c' && p.size() == 1) {
      linuxCursorType = p[0];
    } else if (final == 'H' && p.size() <= 2 && !privateMode) {
      row = std::min(std::max(p[0], 1), rows) - 1;
      column = std::min(std::max(p.size() == 2 ? p[1] : 1, 1), columns) - 1;
      waitingToWrap = false;
    } else if (final == 'C' && p.size() == 1) {
      column = std::min(column + std::max(p[0], 1), columns - 1);
      waitingToWrap = false;
    } else if (final == 'D' && p.size() == 1) {
      column = std::max(column - std::max(p[0], 1), 0);
      waitingToWrap = false;
    } else if (final == 'm' && !privateMode) {
      Select(p);
    } else if (final == 'r' && !privateMode && (p.size() == 2 || p == std::vector<int>{0})) {
      top = p.size() == 2 ? p[0] - 1 : 0;
      bottom = p.size() == 2 ? p[1] - 1 : rows - 1;
      if (top >= bottom || bottom >= rows) Fault("scroll region " + params);
      row = column = 0;
      waitingToWrap = false;
    } else if ((final == 'L' || final == 'M') && p.size() == 1 && !privateMode) {
      if (row < top || row > bottom) Fault("lines inserted outside the scroll region");
      ++lineShifts;
      // Lines come in unknown, unless the terminal paints them.
      const Cell blank = eraseInForce ? Cell{U' ', foreground, background} : Cell{};
      for (int n = std::max(p[0], 1); n > 0; --n) {
        if (final == 'L') {
          for (int r = bottom; r > row; --r) std::copy_n(cells[r - 1], columns, cells[r]);
          std::fill_n(cells[row], columns, blank);
        } else {
          for (int r = row; r < bottom; ++r) std::copy_n(cells[r + 1], columns, cells[r]);
          std::fill_n(cells[bottom], columns, blank);
        }
      }
      column = 0;
      waitingToWrap = false;
    } else {
      Fault("CSI " + params + final);
    }
  }

  void Print(char32_t ch) {
    if (waitingToWrap) {
      Fault("text after the last column");
      waitingToWrap = false;
      column = 0;
      if (++row == rows) {
        Fault("scrolled");
        row = rows - 1;
      }
    }
    cells[row][column] = {ch, ShownForeground(), background};
    lastPrinted = ch;
    if (column == columns - 1)
      waitingToWrap = true;
    else
      ++column;
  }

  void Feed(const std::string& bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      auto byte = static_cast<unsigned char>(bytes[i]);
      if (byte == 0x1B) {
        if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
          Fault("ESC not followed by [");
          ++i;
          continue;
        }
        size_t end = i + 2;
        while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
        if (end == bytes.size()) {
          Fault("unfinished CSI");
          return;
        }
        Control(bytes.substr(i + 2, end - i - 2), bytes[end]);
        i = end + 1;
      } else if (byte < 0x20 || byte == 0x7F) {
        lastPrinted = 0;
        Fault("control code " + std::to_string(byte));
        ++i;
      } else if (byte < 0x80) {
        Print(byte);
        ++i;
      } else {
        int extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : -1;
        if (extra < 0 || i + static_cast<size_t>(extra) >= bytes.size()) {
          Fault("bad UTF-8");
          ++i;
          continue;
        }
        char32_t ch = byte & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
          auto next = static_cast<unsigned char>(bytes[i + k]);
          if ((next & 0xC0) != 0x80) Fault("bad UTF-8");
          ch = (ch << 6) | (next & 0x3F);
        }
        if (ch < 0xA0 && ch >= 0x80) Fault("C1 control");
        Print(ch);
        i += extra + 1;
      }
    }
  }

  // Where the screen differs from what the cells should show, or "".
  std::string Differences(const Screen& screen) const {
    std::string out;
    for (int r = 0; r < ScreenRows; ++r) {
      for (int c = 0; c < ScreenColumns; ++c) {
        const uint8_t* cell = &screen.cells[(r * ScreenColumns + c) * 2];
        const Cell& shown = cells[r][c];
        if (shown.ch != Cp866Glyphs[cell[0]] || shown.foreground != (cell[1] & 15) ||
            shown.background != ((cell[1] >> 4) & 7))
          out += "cell " + std::to_string(c) + "," + std::to_string(r) + " ";
      }
    }
    return out;
  }

  // The cells beyond the screen's 80 x 25 that are not blank in the
  // terminal's own background, or "".
  std::string CellsBeyondTheScreen() const {
    std::string out;
    for (int r = 0; r < rows; ++r)
      for (int c = r < ScreenRows ? ScreenColumns : 0; c < columns; ++c)
        if (cells[r][c].ch != U' ' || cells[r][c].background != -1)
          out += "cell " + std::to_string(c) + "," + std::to_string(r) + " ";
    return out;
  }
};

// Renders a screen as the terminal back end does: one frame, marked for
// synchronized output.
inline std::string RenderFrame(RenderState& state, const uint8_t* cells, int column, int row,
                               uint16_t shape) {
  static auto out = std::make_unique<Buffer>();
  out->length = 0;
  RenderScreen(state, cells, column, row, shape, *out);
  MarkSynchronized(state.caps, *out);
  return std::string(reinterpret_cast<const char*>(out->bytes), out->length);
}
