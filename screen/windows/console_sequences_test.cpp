#include "screen/windows/console_sequences.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "calculator/program.h"
#include "effects/random.h"
#include "screen/headless/headless.h"

namespace {

// The sequences of Microsoft's "Console Virtual Terminal Sequences", each
// as its introducer, private marker, intermediates and final byte: the
// escape sequences after ESC, the control sequences after CSI, the modes
// of DECSET and DECRST by number.
const std::set<std::string> DocumentedEscapes = {"M", "7", "8", "=", ">", "H", "(0", "(B"};
const std::set<std::string> DocumentedControls = {
    "A",  "B", "C", "D", "E", "F", "G", "d", "H", "f", "s", "u",  // cursor positioning
    "@",  "P", "X", "L", "M", "J", "K",                           // text modification
    "S",  "T", "r", "m", "n", "c", "I", "Z", "g",                 // scrolling, SGR, queries, tabs
    " q", "!p"};                                                  // cursor shape, soft reset
const std::set<int> DocumentedModes = {1, 3, 12, 25, 1049};
// The graphic renditions documented (38 and 48 take 5;n or 2;r;g;b).
bool IsDocumentedRendition(int value) {
  return value == 0 || value == 1 || value == 4 || value == 7 || value == 22 || value == 24 ||
         value == 27 || (value >= 30 && value <= 49) || (value >= 90 && value <= 97) ||
         (value >= 100 && value <= 107);
}
// The controls the console acts on besides ESC: BEL, BS, HT, LF, CR.
const std::set<int> DocumentedControlBytes = {0x07, 0x08, 0x09, 0x0A, 0x0D};

std::vector<int> Numbers(std::string_view parameters) {
  std::vector<int> numbers{0};
  for (char c : parameters) {
    if (c == ';')
      numbers.push_back(0);
    else
      numbers.back() = numbers.back() * 10 + (c - '0');
  }
  return numbers;
}

// Every sequence and control in bytes that the console's documentation
// lacks, described.
std::vector<std::string> FindUndocumented(std::string_view bytes) {
  std::vector<std::string> found;
  for (size_t at = 0; at < bytes.size(); ++at) {
    const unsigned char byte = static_cast<unsigned char>(bytes[at]);
    if (byte >= 0x20 && byte != 0x7F) continue;  // text (UTF-8 included)
    if (byte != 0x1B) {
      if (!DocumentedControlBytes.contains(byte))
        found.push_back("control " + std::to_string(byte));
      continue;
    }
    const size_t start = at++;
    if (at < bytes.size() && bytes[at] == ']') {  // OSC: the title, the palette
      const size_t end = bytes.find_first_of("\x07\x1b", at);
      const std::string_view command = bytes.substr(at + 1, end - at - 1);
      if (!(command.starts_with("0;") || command.starts_with("2;") || command.starts_with("4;")))
        found.push_back("OSC " + std::string(command));
      at = end == std::string_view::npos ? bytes.size() : end + (bytes[end] == 0x1b ? 1 : 0);
      continue;
    }
    if (at < bytes.size() && bytes[at] != '[') {
      std::string escape(1, bytes[at]);
      if (bytes[at] == '(' && at + 1 < bytes.size()) escape += bytes[++at];
      if (!DocumentedEscapes.contains(escape)) found.push_back("ESC " + escape);
      continue;
    }
    std::string marker, parameters, tail;
    for (++at; at < bytes.size() && std::strchr("?<=>", bytes[at]); ++at) marker += bytes[at];
    for (; at < bytes.size() && std::strchr("0123456789;", bytes[at]); ++at)
      parameters += bytes[at];
    for (; at < bytes.size() && bytes[at] >= 0x20 && bytes[at] <= 0x2F; ++at) tail += bytes[at];
    if (at < bytes.size()) tail += bytes[at];
    const std::string sequence(bytes.substr(start, at + 1 - start));
    if (marker == "?" && (tail == "h" || tail == "l")) {
      for (int mode : Numbers(parameters))
        if (!DocumentedModes.contains(mode)) found.push_back("mode " + std::to_string(mode));
    } else if (!marker.empty() || !DocumentedControls.contains(tail)) {
      found.push_back("CSI " + sequence.substr(2));
    } else if (tail == "m") {
      const std::vector<int> values = Numbers(parameters);
      for (size_t i = 0; i < values.size(); ++i) {
        if ((values[i] == 38 || values[i] == 48) && i + 1 < values.size())
          i += values[i + 1] == 2 ? 4 : 2;  // the colour's own numbers
        else if (!IsDocumentedRendition(values[i]))
          found.push_back("SGR " + std::to_string(values[i]));
      }
    }
  }
  return found;
}

TEST(WindowsConsoleSequences, TheScannerFindsWhatTheDocumentationLacks) {
  EXPECT_EQ(FindUndocumented("\x1b[3;4H\x1b[38;2;1;2;3;44mA\x1b[?25l\x1b(B\x1b[2 q\x1b]2;t\x07"),
            std::vector<std::string>{});
  EXPECT_EQ(FindUndocumented("\x1b[>4;0m\x1b[=0;1u\x1b[?1000;7l\x0f\x1b[4l\x1b[5m\x1b]12;#aa\x07"),
            (std::vector<std::string>{"CSI >4;0m", "CSI =0;1u", "mode 1000", "mode 7", "control 15",
                                      "CSI 4l", "SGR 5", "OSC 12;#aa"}));
}

TEST(WindowsConsoleSequences, TheStartAndTheEndAreDocumented) {
  EXPECT_EQ(FindUndocumented(WindowsConsoleStart), std::vector<std::string>{});
  EXPECT_EQ(FindUndocumented(WindowsConsoleEnd), std::vector<std::string>{});
}

// The frames of the opening, a pass and an error line, as the console's
// back end sends them from its start.
TEST(WindowsConsoleSequences, EveryFrameOfTheProgramIsDocumented) {
  HeadlessReset();
  HeadlessType("10\r0.5\r100\rx1\r");
  HeadlessRecordFrames(true);
  PrepareRun();
  RandomSeed = 20261222;
  ASSERT_EQ(HeadlessRun(PlayProgram), HeadlessWaiting);
  auto out = std::make_unique<Buffer>();
  RenderState state;
  state.caps = WindowsConsoleCaps;
  AppendBytes(*out, WindowsConsoleStart);
  ClearTerminal(state, *out);
  std::string bytes(reinterpret_cast<const char*>(out->bytes), out->length);
  ASSERT_GT(HeadlessFrames().size(), 20u);
  for (const HeadlessFrame& frame : HeadlessFrames()) {
    out->length = 0;
    RenderScreen(state, frame.cells, frame.cursorColumn, frame.cursorRow, frame.cursorShape, *out);
    MarkSynchronized(state.caps, *out);
    bytes.append(reinterpret_cast<const char*>(out->bytes), out->length);
  }
  EXPECT_EQ(FindUndocumented(bytes), std::vector<std::string>{});
  HeadlessReset();
}

}  // namespace
