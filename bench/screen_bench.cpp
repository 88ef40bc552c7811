// The bytes that bring a terminal up to date, the program's renderer against
// ncurses. A real run (the opening and a few dialogue passes with typed keys)
// is recorded on the headless console, one screen per update; the same
// sequence of screens then goes through RenderScreen, as the terminal back
// end sends it, and through ncurses for the same terminal type
// (xterm-256color, sixteen colours; xterm-direct for 24-bit colours, where
// the terminfo database has it), each into a byte counter. Prints one JSON
// object.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "calculator/program.h"
#include "effects/random.h"
#include "screen/cp866.h"
#include "screen/headless/headless.h"
#include "screen/render.h"

namespace {

constexpr char TerminalType[] = "xterm-256color";
constexpr char TruecolorTerminalType[] = "xterm-direct";
constexpr uint32_t FixedSeed = 0x2A5F1C07;

// What terminfo tells of xterm-256color, as the terminal back end decides it.
constexpr TerminalCaps XtermCaps = {
    .backgroundErase = true, .eraseCharacters = true, .repeatCharacter = true};

// The keys of the run: four passes of the dialogue, a rejected answer, a
// correction with Backspace, and the zero amount that ends it.
constexpr std::string_view TypedKeys =
    "10\r0.5\r100\r"
    "abc\r2.675\r1\r0\r"
    "1e40\r3\r$10\r"
    "250\r-12\x7f"
    "5\r12\r"
    "0\r";

// Plays the program on the headless console with the keys typed, and gives
// every screen it presented.
std::vector<HeadlessFrame> RecordRun(std::string_view keys) {
  HeadlessReset();
  HeadlessRecordFrames(true);
  PrepareRun();
  RandomSeed = FixedSeed;
  HeadlessType(keys);
  HeadlessRun(PlayProgram);
  return HeadlessFrames();
}

struct Replay {
  size_t setup = 0;            // bytes before the first screen
  std::vector<size_t> frames;  // bytes of each screen's update
  double seconds = 0;          // time taken for the updates
  std::string bytes;           // everything sent
  // Bytes of the screens first to last - 1, the setup included from 0.
  size_t Sum(size_t first, size_t last) const {
    size_t sum = first == 0 ? setup : 0;
    for (size_t i = first; i < last; ++i) sum += frames[i];
    return sum;
  }
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// As the terminal back end sends them: before the first screen the
// terminal's modes set and the display cleared, each update one frame of
// synchronized output, the first with the setup in it.
Replay ReplayThroughRenderer(const std::vector<HeadlessFrame>& screens, bool truecolor) {
  static RenderState state;
  static Buffer out;
  Replay replay;
  // Twice: timed, then again from the start for the bytes.
  for (bool timed : {true, false}) {
    state = RenderState{};
    state.caps = XtermCaps;
    state.caps.truecolor = truecolor;
    out.length = 0;
    StartTerminal(out);
    ClearTerminal(state, out);
    replay.setup = out.length;
    replay.frames.clear();
    replay.bytes.clear();
    auto start = std::chrono::steady_clock::now();
    for (const HeadlessFrame& screen : screens) {
      size_t setup = out.length;
      RenderScreen(state, screen.cells, screen.cursorColumn, screen.cursorRow, screen.cursorShape,
                   out);
      MarkSynchronized(state.caps, out);
      replay.frames.push_back(out.length - setup);
      if (!timed) replay.bytes.append(reinterpret_cast<const char*>(out.bytes), out.length);
      out.length = 0;
    }
    if (timed) replay.seconds = SecondsSince(start);
  }
  return replay;
}

// Text-mode colours 0 to 15 as curses numbers them.
short CursesColour(int colour) {
  constexpr short Base[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                             COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
  return static_cast<short>(Base[colour & 7] + (colour & 8));
}

size_t BytesWritten(int fd) {
  struct stat status;
  fstat(fd, &status);
  return static_cast<size_t>(status.st_size);
}

// The colour text screen's sixteen colours as 24-bit values, which are the
// colour numbers of a direct-colour terminal.
constexpr int PaletteRgb[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// idlok: whether ncurses may scroll with the terminal's line insertion and
// deletion. Empty where terminfo lacks the terminal type.
Replay ReplayThroughNcurses(const std::vector<HeadlessFrame>& screens, const char* type, bool idl) {
  setenv("LINES", "25", 1);
  setenv("COLUMNS", "80", 1);
  int fd = memfd_create("ncurses-output", 0);
  FILE* output = fdopen(fd, "w");
  FILE* input = fopen("/dev/null", "r");
  SCREEN* screen = newterm(type, output, input);
  if (screen == nullptr) {
    std::fclose(output);
    std::fclose(input);
    return {};
  }
  set_term(screen);
  typeahead(-1);  // the input is /dev/null: no update is cut short for keys
  start_color();
  const bool direct = COLORS >= 0x1000000;
  for (int background = 0; background < 8; ++background) {
    for (int foreground = 0; foreground < 16; ++foreground) {
      int pair = background * 16 + foreground + 1;
      if (direct)
        init_extended_pair(pair, PaletteRgb[foreground], PaletteRgb[background]);
      else
        init_pair(static_cast<short>(pair), CursesColour(foreground), CursesColour(background));
    }
  }
  idlok(stdscr, idl ? TRUE : FALSE);
  scrollok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  std::fflush(output);

  Replay replay;
  replay.setup = BytesWritten(fd);
  auto start = std::chrono::steady_clock::now();
  for (const HeadlessFrame& frame : screens) {
    size_t before = BytesWritten(fd);
    for (int row = 0; row < ScreenRows; ++row) {
      for (int column = 0; column < ScreenColumns; ++column) {
        const uint8_t* cell = &frame.cells[(row * ScreenColumns + column) * 2];
        wchar_t glyph[2] = {static_cast<wchar_t>(Cp866Glyphs[cell[0]]), 0};
        attr_t attrs = (cell[1] & 0x80) ? A_BLINK : A_NORMAL;
        short pair = static_cast<short>(((cell[1] >> 4) & 7) * 16 + (cell[1] & 15) + 1);
        cchar_t character;
        setcchar(&character, glyph, attrs, pair, nullptr);
        mvwadd_wch(stdscr, row, column, &character);  // the last cell reports ERR, but is set
      }
    }
    wmove(stdscr, frame.cursorRow, frame.cursorColumn);
    curs_set(ShowsCursor(frame.cursorShape) ? 1 : 0);
    wrefresh(stdscr);
    std::fflush(output);
    replay.frames.push_back(BytesWritten(fd) - before);
  }
  replay.seconds = SecondsSince(start);
  replay.bytes.resize(BytesWritten(fd));
  pread(fd, replay.bytes.data(), replay.bytes.size(), 0);
  endwin();
  delscreen(screen);
  std::fclose(output);
  std::fclose(input);
  return replay;
}

void PrintReplay(const char* name, const Replay& replay, size_t opening, size_t echo, bool last) {
  if (replay.frames.empty()) {
    std::printf("  \"%s\": null%s\n", name, last ? "" : ",");
    return;
  }
  std::printf(
      "  \"%s\": {\"setup\": %zu, \"whole_run\": %zu, \"opening\": %zu, \"echoed_key\": %zu, "
      "\"microseconds\": %.1f},%s\n",
      name, replay.setup, replay.Sum(0, replay.frames.size()), replay.Sum(0, opening),
      replay.Sum(opening, echo), replay.seconds * 1e6, "");
  std::printf("   \"%s_frames\": [", name);
  for (size_t i = 0; i < replay.frames.size(); ++i)
    std::printf("%s%zu", i ? ", " : "", replay.frames[i]);
  std::printf("]%s\n", last ? "" : ",");
}

// Writes what was sent to a file, for a look at it.
void SaveBytes(const std::string& directory, const char* name, const Replay& replay) {
  std::string path = directory + "/" + name + ".bytes";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  std::fwrite(replay.bytes.data(), 1, replay.bytes.size(), file);
  std::fclose(file);
}

}  // namespace

// With a directory as its argument, also writes each one's bytes there.
int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C.UTF-8");
  // The opening ends where the program first waits for a key; the echo of
  // the first typed key is the screen after that.
  const size_t opening = RecordRun("").size();
  const size_t echo = RecordRun(TypedKeys.substr(0, 1)).size();
  const std::vector<HeadlessFrame> screens = RecordRun(TypedKeys);

  Replay ours = ReplayThroughRenderer(screens, false);
  Replay curses = ReplayThroughNcurses(screens, TerminalType, false);
  Replay cursesIdl = ReplayThroughNcurses(screens, TerminalType, true);
  if (curses.frames.empty()) {
    std::fprintf(stderr, "screen_bench: ncurses knows no terminal %s\n", TerminalType);
    return 1;
  }
  Replay oursTruecolor = ReplayThroughRenderer(screens, true);
  Replay cursesTruecolor = ReplayThroughNcurses(screens, TruecolorTerminalType, false);

  std::printf("{\n  \"frames\": %zu, \"opening_frames\": %zu, \"echo_frames\": %zu,\n",
              screens.size(), opening, echo - opening);
  PrintReplay("ours", ours, opening, echo, false);
  PrintReplay("ncurses", curses, opening, echo, false);
  PrintReplay("ncurses_idlok", cursesIdl, opening, echo, false);
  PrintReplay("ours_truecolor", oursTruecolor, opening, echo, false);
  PrintReplay("ncurses_truecolor", cursesTruecolor, opening, echo, true);
  std::printf("}\n");
  if (argc > 1) {
    SaveBytes(argv[1], "ours", ours);
    SaveBytes(argv[1], "ncurses", curses);
  }
}
