#include "screen/terminal/start_questions.h"

#include <cstdint>
#include <string_view>

#include "screen/byte_display.h"
#include "screen/terminal/give_back.h"
#include "screen/terminal/input.h"
#include "screen/terminal/terminal_state.h"

namespace {

constexpr Message WideGlyphsMessage = {
    "accrue: the terminal shows Cyrillic letters or box drawing wider than one cell: switch "
    "it to UTF-8 and turn off wide ambiguous-width characters\n",
    "accrue: терминал показывает кириллицу или псевдографику не в одну клетку: включите "
    "UTF-8 и отключите широкие символы неоднозначной ширины\n"};
// For a terminal in an 8-bit code, which would show any other as mojibake:
// plain ASCII in either language, the Russian in Latin letters.
constexpr Message NotUtf8Message = {
    "accrue: the terminal is not in UTF-8; switch it to UTF-8 and start again\n",
    "accrue: terminal ne v UTF-8; pereklyuchite ego v UTF-8 i zapustite snova\n"};

// The start's questions, asked at once: the terminal's name and version
// (XTVERSION), its cursor's style (DECRQSS of DECSCUSR) and its cursor's
// colour (OSC 12). Terminals answer in order, so these answers come before
// the width probe's last one. The Linux console answers none of them and is
// not asked. Some terminals show a question they do not understand as text
// (qterminal shows DECRQSS as four characters): a request for the cursor's
// position after them tells whether they showed anything, and the cursor
// goes back to the line's start, the line erased, so that the probe counts
// from column 1 whatever they showed.
constexpr char Questions[] = "\x1b[>0q\x1bP$q q\x1b\\\x1b]12;?\x1b\\\x1b[6n\r\x1b[K";
// The width probe: a letter of neutral East Asian width, then a Cyrillic
// letter and a box-drawing glyph, both of ambiguous width, each group
// followed by a request for the cursor's position; the line is erased
// after them. The first letter takes one column in every UTF-8 terminal
// and two in one in an 8-bit code (both its bytes show there as
// characters); the other two take one column each only where
// ambiguous-width characters are narrow.
constexpr char WidthProbe[] = "Ѣ\x1b[6nа╦\x1b[6n\r\x1b[K";
constexpr int ProbeColumns[2] = {2, 4};  // where the cursor stands after each, from column 1
// How long the answers may take; a terminal silent that long is taken as
// able. The opening's first pause counts this time as its own.
constexpr int WidthAnswerMs = 200;

// Whether a colour the terminal told is one to send back to it as it
// stands: short, and of the characters of xterm's colour names and colour
// forms alone (rgb:cccc/cccc/cccc, #aaaaaa, a name), nothing that
// could end or change the string it goes back in.
bool IsColourToGiveBack(std::string_view colour) {
  if (colour.empty() || colour.size() > CursorColourLongest) return false;
  for (char c : colour)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ':' ||
          c == '/' || c == '#' || c == '.' || c == ',' || c == ' '))
      return false;
  return true;
}

// Reads one answer string of the start's questions into answers.
void ReadAnswerString(std::string_view text, StartAnswers& answers) {
  if (text.substr(0, 3) == "P>|") {
    text.substr(3).copy(answers.version, sizeof answers.version - 1);
  } else if (text.size() > 6 && text.substr(0, 1) == "P" && text.substr(2, 2) == "$r" &&
             text.substr(text.size() - 2) == " q") {
    int style = 0;
    for (char digit : text.substr(4, text.size() - 6)) {
      if (digit < '0' || digit > '9' || style > 9) return;
      style = style * 10 + (digit - '0');
    }
    answers.cursorStyle = style;
  } else if (text.substr(0, 4) == "]12;" && text.substr(4) != "?") {
    answers.cursorColour = true;
    const std::string_view colour = text.substr(4);
    if (IsColourToGiveBack(colour)) colour.copy(answers.ownCursorColour, colour.size());
  }
}

}  // namespace

StartAnswers AskTerminal(bool identity) {
  StartAnswers answers;
  Buffer& questions = Display.frame;
  questions.length = 0;
  AppendBytes(questions, "\r");
  if (identity) AppendBytes(questions, Questions);
  AppendBytes(questions, WidthProbe);
  WriteAll(Tty.displayFd, reinterpret_cast<const char*>(questions.bytes), questions.length,
           WidthAnswerMs);
  questions.length = 0;
  const int64_t deadline = MonotonicNs() + int64_t{WidthAnswerMs} * NsPerMs;
  int positions = identity ? -1 : 0;  // the questions' position answer first, where asked
  while (positions < 2) {
    char text[LongestString + 1];
    if (size_t length =
            TakeStringAnswer(Keyboard.bytes, Keyboard.pos, Keyboard.length, text, sizeof text);
        length > 0) {
      ReadAnswerString(std::string_view(text, length), answers);
      continue;
    }
    if (int column = TakePositionAnswer(Keyboard.bytes, Keyboard.pos, Keyboard.length);
        column > 0) {
      (positions < 0 ? answers.questionsColumn : answers.columns[positions]) = column;
      ++positions;
      continue;
    }
    const int64_t left = deadline - MonotonicNs();
    if (left <= 0 || Keyboard.length == sizeof Keyboard.bytes || Reports.breakPressed) break;
    PollInput(left, true);
  }
  return answers;
}

// The message for a terminal that the probe's answers show unable, or null
// where they show it able or did not come: an 8-bit code moves the first
// group's cursor further, wide glyphs the second's.
const Message* RefusalOf(const StartAnswers& answers) {
  if (answers.columns[0] != 0 && answers.columns[0] != ProbeColumns[0]) return &NotUtf8Message;
  if (answers.columns[1] != 0 && answers.columns[1] != ProbeColumns[1]) return &WideGlyphsMessage;
  return nullptr;
}
