#include "messages/message_charset.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace {

// A message converted to a character set, and the bytes it comes out as:
// the letters the set has in its own code, the others in Latin letters.
struct CharsetCase {
  const char* charset;
  const char* text;
  std::string bytes;
};

const CharsetCase CharsetCases[] = {
    // н е т, д а in each code; « » where the set has them, else ".
    {"KOI8-R", "нет «да»", "\xCE\xC5\xD4 \"\xC4\xC1\""},
    {"CP1251", "нет «да»", "\xED\xE5\xF2 \xAB\xE4\xE0\xBB"},
    {"ISO-8859-5", "нет «да»", "\xDD\xD5\xE2 \"\xD4\xD0\""},
    {"KOI8-R", "Ёж ё", "\xB3\xD6 \xA3"},
    // Without Cyrillic, every letter in Latin ones, as the message for a
    // terminal not in UTF-8 has them.
    {"ANSI_X3.4-1968", "терминал не в UTF-8; переключите его в UTF-8 и запустите снова",
     "terminal ne v UTF-8; pereklyuchite ego v UTF-8 i zapustite snova"},
    {"ANSI_X3.4-1968", "Щука, ёж, съел, Юля, Хвощ", "Shchuka, yozh, sel, Yulya, Khvoshch"},
    {"ANSI_X3.4-1968", "80 × 25, …, №1 — «да»", "80 x 25, ..., No1 - \"da\""},
    // Bytes that are not UTF-8, and a character cut off at the end.
    {"KOI8-R", "a\xFF\xD0", "a??"},
    // English passes as it is.
    {"KOI8-R", "accrue: unknown option '-x'\n", "accrue: unknown option '-x'\n"},
};

// Whether this C library converts UTF-8 to the set: a cross-compiled
// program run under an emulator may find none of its converters (gconv).
bool LibraryConverts(const char* charset) {
  const iconv_t converter = iconv_open(charset, "UTF-8");
  // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open's failure is (iconv_t) -1
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(converter);
  return true;
}

TEST(MessageCharsetTest, AMessageComesOutInTheCharsetChosen) {
  if (!LibraryConverts("KOI8-R")) GTEST_SKIP() << "this C library has no converter to KOI8-R";
  for (const CharsetCase& c : CharsetCases) {
    SCOPED_TRACE(std::string(c.charset) + ": " + c.text);
    ASSERT_TRUE(ConvertMessagesTo(c.charset));
    char out[256];
    EXPECT_EQ(ConvertMessage(c.text, out, sizeof out), c.bytes);
  }
  ConvertMessagesTo("UTF-8");
}

TEST(MessageCharsetTest, UnderUtf8OrAnUnknownSetTheMessageStaysAsItIs) {
  for (const char* charset : {"UTF-8", "utf8", "", "NO-SUCH-CHARSET"}) {
    SCOPED_TRACE(charset);
    EXPECT_FALSE(ConvertMessagesTo(charset));
    char out[16];
    const std::string_view text = "нет «да»";
    EXPECT_EQ(ConvertMessage(text, out, sizeof out).data(), text.data());
  }
}

TEST(MessageCharsetTest, AMessageLongerThanTheRoomIsCutAtACharacter) {
  ASSERT_TRUE(ConvertMessagesTo("ANSI_X3.4-1968"));
  char out[5];
  EXPECT_EQ(ConvertMessage("да щит", out, sizeof out), "da ");
  ConvertMessagesTo("UTF-8");
}

}  // namespace
