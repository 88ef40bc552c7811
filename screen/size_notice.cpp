#include "screen/size_notice.h"

#include <iterator>
#include <string_view>

#include "messages/language.h"
#include "screen/utf8.h"

namespace {

// The notice's forms, longest first, in the language of the user's
// messages.
constexpr Message SizeNotices[] = {
    {"Make the terminal window larger: it needs at least 80 × 25",
     "Увеличьте окно терминала: нужно не меньше 80 × 25"},
    {"The window needs at least 80 × 25", "Нужно окно не меньше 80 × 25"},
    {"Needs 80 × 25", "Нужно 80 × 25"},
};

// Characters of UTF-8 text.
int CharacterCount(std::string_view text) {
  return static_cast<int>(CountUtf8Characters(text));
}

// Appends a notice wrapped at its spaces into lines of at most columns
// characters, keeping the size asked for ("80 × 25") on one line; false,
// and nothing appended, where that takes more than rows lines or a word is
// wider than the display.
bool AppendWrapped(Buffer& out, std::string_view notice, int columns, int rows) {
  constexpr std::string_view Times = "×";
  std::string_view lines[8];
  int count = 0;
  size_t lineStart = 0, lineEnd = 0;  // the line so far
  for (size_t wordStart = 0; wordStart < notice.size();) {
    size_t wordEnd = notice.find(' ', wordStart);
    // The space beside the sign is no place to break.
    while (wordEnd != std::string_view::npos &&
           (notice.substr(wordEnd + 1, Times.size()) == Times ||
            notice.substr(wordEnd - Times.size(), Times.size()) == Times))
      wordEnd = notice.find(' ', wordEnd + 1);
    if (wordEnd == std::string_view::npos) wordEnd = notice.size();
    if (CharacterCount(notice.substr(lineStart, wordEnd - lineStart)) > columns) {
      if (lineEnd == lineStart || count == 8) return false;  // a word wider than the line
      lines[count++] = notice.substr(lineStart, lineEnd - lineStart);
      lineStart = wordStart;
      if (CharacterCount(notice.substr(lineStart, wordEnd - lineStart)) > columns) return false;
    }
    lineEnd = wordEnd;
    wordStart = wordEnd + 1;
  }
  if (count == 8) return false;
  lines[count++] = notice.substr(lineStart, lineEnd - lineStart);
  if (count > rows) return false;
  for (int i = 0; i < count; ++i) {
    if (i > 0) AppendBytes(out, "\r\n");
    AppendBytes(out, lines[i]);
  }
  return true;
}

}  // namespace

void AppendSizeNotice(Buffer& out, int columns, int rows) {
  for (const Message& notice : SizeNotices)
    if (AppendWrapped(out, PickMessageText(notice), columns, rows)) return;
  std::string_view shortest = PickMessageText(SizeNotices[std::size(SizeNotices) - 1]);
  AppendBytes(out, CutUtf8Text(shortest, static_cast<size_t>(columns)));
}
