/*
 * Checks the text chosen for a display of a given size: each case sets the message language, has
 * the notice built into an empty buffer and compares the result whole, line breaks included.
 */
#include "screen/size_notice.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "messages/language.h"

namespace {

std::string NoticeFor(int columns, int rows) {
  // AppendSizeNotice adds to what the buffer holds, so a new one for each call keeps one case's
  // text out of the next.
  auto out = std::make_unique<Buffer>();
  AppendSizeNotice(*out, columns, rows);
  return std::string(reinterpret_cast<const char*>(out->bytes), out->length);
}

TEST(SizeNoticeTest, LongestFormThatFitsWrappedAtItsSpaces) {
  struct Case {
    Language language;
    int columns, rows;
    const char* notice;
  };
  // Widths count characters, not bytes. The longest Russian form has 49, so it fits 49 x 1; at 48
  // it would need a second line, and the next form, of 28, is taken.
  const Case cases[] = {
      {Language::Russian, 79, 25, "Увеличьте окно терминала: нужно не меньше 80 × 25"},
      {Language::Russian, 49, 1, "Увеличьте окно терминала: нужно не меньше 80 × 25"},
      {Language::Russian, 48, 1, "Нужно окно не меньше 80 × 25"},
      {Language::Russian, 40, 10, "Увеличьте окно терминала: нужно не\r\nменьше 80 × 25"},
      {Language::Russian, 20, 3, "Увеличьте окно\r\nтерминала: нужно не\r\nменьше 80 × 25"},
      {Language::Russian, 20, 2, "Нужно окно не меньше\r\n80 × 25"},
      {Language::Russian, 20, 1, "Нужно 80 × 25"},
      {Language::Russian, 12, 4, "Нужно окно\r\nне меньше\r\n80 × 25"},
      // "80 × 25" is one word of seven characters: below that, the
      // shortest form cut at the width.
      {Language::Russian, 6, 3, "Нужно "},
      {Language::Russian, 3, 3, "Нуж"},
      {Language::Russian, 1, 1, "Н"},
      {Language::English, 79, 25, "Make the terminal window larger: it needs at least 80 × 25"},
      {Language::English, 58, 1, "Make the terminal window larger: it needs at least 80 × 25"},
      {Language::English, 57, 1, "The window needs at least 80 × 25"},
      {Language::English, 40, 10, "Make the terminal window larger: it\r\nneeds at least 80 × 25"},
      {Language::English, 20, 3, "The window needs at\r\nleast 80 × 25"},
      {Language::English, 20, 1, "Needs 80 × 25"},
      {Language::English, 12, 4, "The window\r\nneeds at\r\nleast\r\n80 × 25"},
      {Language::English, 6, 3, "Needs "},
      {Language::English, 3, 3, "Nee"},
  };
  // The language is global to the process: tests run later must find it as it was.
  const Language saved = MessageLanguage;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.columns << " x " << c.rows << ": " << c.notice);
    MessageLanguage = c.language;
    // EXPECT rather than ASSERT, which would return at a mismatch and skip the restore below.
    EXPECT_EQ(NoticeFor(c.columns, c.rows), c.notice);
  }
  MessageLanguage = saved;
}

}  // namespace
