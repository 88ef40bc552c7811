#include "screen/size_notice.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

std::string NoticeFor(int columns, int rows) {
  auto out = std::make_unique<Buffer>();
  AppendSizeNotice(*out, columns, rows);
  return std::string(reinterpret_cast<const char*>(out->bytes), out->length);
}

TEST(SizeNoticeTest, LongestFormThatFitsWrappedAtItsSpaces) {
  struct Case {
    int columns, rows;
    const char* notice;
  };
  const Case cases[] = {
      {79, 25, "Увеличьте окно терминала: нужно не меньше 80 × 25"},
      {49, 1, "Увеличьте окно терминала: нужно не меньше 80 × 25"},
      {48, 1, "Нужно окно не меньше 80 × 25"},
      {40, 10, "Увеличьте окно терминала: нужно не\r\nменьше 80 × 25"},
      {20, 3, "Увеличьте окно\r\nтерминала: нужно не\r\nменьше 80 × 25"},
      {20, 2, "Нужно окно не меньше\r\n80 × 25"},
      {20, 1, "Нужно 80 × 25"},
      {12, 4, "Нужно окно\r\nне меньше\r\n80 × 25"},
      // "80 × 25" is one word of seven characters: below that, the
      // shortest form cut at the width.
      {6, 3, "Нужно "},
      {3, 3, "Нуж"},
      {1, 1, "Н"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.columns << " x " << c.rows);
    EXPECT_EQ(NoticeFor(c.columns, c.rows), c.notice);
  }
}

}  // namespace
