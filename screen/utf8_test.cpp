/*
 * Checks the UTF-8 functions against hand-picked byte strings at the edges of each sequence
 * length, then sweeps all code points and many byte sequences. The tables fix exact results, while
 * the sweep feeds the encoder's output to the decoder and the decoder's back to the encoder.
 * Decoding reports a length of 0 when no character starts the text, and a flag tells input that
 * more bytes could complete from input that is already wrong. The last checks run during
 * compilation, so a failure there stops the build.
 */
#include "screen/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What DecodeUtf8 makes of bytes: a character of length bytes, or none,
// cut short or not.
struct DecodeCase {
  const char* what;
  std::string bytes;
  // Compared only where length is not 0, so the 0 in a refused row is a filler; for the zero byte,
  // of length 1, it is the expected code.
  char32_t code;
  int length;
  // True in these rows only with a length of 0: D0 alone may still become D0 9F, and empty input
  // may become anything.
  bool cut;
};

// Many rows sit on either side of a bound: E0 9F BF would be 0x7FF in three bytes and is refused,
// E0 A0 80 is 0x800 and is taken. E0 90 is not cut but refused, since no third byte could make it
// valid.
const DecodeCase DecodeCases[] = {
    {"nothing yet", "", 0, 0, true},
    {"a letter, the rest left", "ab", 'a', 1, false},
    {"the zero byte", std::string(1, '\0'), 0, 1, false},
    {"the last of one byte", "\x7F", 0x7F, 1, false},
    {"the first of two bytes", "\xC2\x80", 0x80, 2, false},
    {"a Cyrillic letter, the next left", "\xD0\x9F\xD1\x80", 0x41F, 2, false},
    {"the last of two bytes", "\xDF\xBF", 0x7FF, 2, false},
    {"the first of three bytes", "\xE0\xA0\x80", 0x800, 3, false},
    {"the last before the surrogates", "\xED\x9F\xBF", 0xD7FF, 3, false},
    {"the first after them", "\xEE\x80\x80", 0xE000, 3, false},
    {"the last of three bytes", "\xEF\xBF\xBF", 0xFFFF, 3, false},
    {"the first of four bytes", "\xF0\x90\x80\x80", 0x10000, 4, false},
    {"an emoji", "\xF0\x9F\x98\x80", 0x1F600, 4, false},
    {"the last code point", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4, false},
    // Overlong forms.
    {"a slash in two bytes", "\xC0\xAF", 0, 0, false},
    {"the last of one byte in two", "\xC1\xBF", 0, 0, false},
    {"the last of two bytes in three", "\xE0\x9F\xBF", 0, 0, false},
    {"a Cyrillic letter in three bytes", "\xE0\x90\x90", 0, 0, false},
    {"the last of three bytes in four", "\xF0\x8F\xBF\xBF", 0, 0, false},
    // The surrogates, and the four-byte bound.
    {"the first surrogate", "\xED\xA0\x80", 0, 0, false},
    {"the last surrogate", "\xED\xBF\xBF", 0, 0, false},
    {"just past U+10FFFF", "\xF4\x90\x80\x80", 0, 0, false},
    {"a lead byte past F4", "\xF5\x80\x80\x80", 0, 0, false},
    {"the byte FF", "\xFF", 0, 0, false},
    // Bytes out of place.
    {"the first continuation byte alone", "\x80", 0, 0, false},
    {"the last continuation byte alone", "\xBF", 0, 0, false},
    {"a letter after a lead byte", "\xD0z", 0, 0, false},
    {"a lead byte after a lead byte", "\xE2\xD0\x9F", 0, 0, false},
    {"a letter as the third byte", "\xE2\x82z", 0, 0, false},
    {"a letter as the fourth byte", "\xF0\x9F\x98z", 0, 0, false},
    // Cut short: what there is fits so far; not where it already does not.
    {"a lead byte of two", "\xD0", 0, 0, true},
    {"a lead byte of three", "\xE2", 0, 0, true},
    {"two bytes of three", "\xE2\x82", 0, 0, true},
    {"the first of three bytes, cut", "\xE0\xA0", 0, 0, true},
    {"the last before the surrogates, cut", "\xED\x9F", 0, 0, true},
    {"a lead byte of four", "\xF0", 0, 0, true},
    {"three bytes of four", "\xF0\x9F\x98", 0, 0, true},
    {"the last code point, cut", "\xF4\x8F\xBF", 0, 0, true},
    {"an overlong form, cut", "\xE0\x90", 0, 0, false},
    {"a surrogate, cut", "\xED\xA0", 0, 0, false},
    {"past U+10FFFF, cut", "\xF4\x90", 0, 0, false},
    {"a lead byte that begins none", "\xC1", 0, 0, false},
};

TEST(Utf8Test, DecodesTheCharacterAtTheStart) {
  for (const DecodeCase& c : DecodeCases) {
    SCOPED_TRACE(c.what);
    const Utf8Character character = DecodeUtf8(c.bytes);
    EXPECT_EQ(character.length, c.length);
    EXPECT_EQ(character.cut, c.cut);
    if (c.length != 0) {
      EXPECT_EQ(uint32_t{character.code}, uint32_t{c.code});
    }
  }
}

// The bytes are written out by hand because a mistake shared by encoder and decoder would pass a
// round trip but not this table.
TEST(Utf8Test, EncodesEachCharacterInItsShortestForm) {
  const struct {
    char32_t code;
    std::string bytes;
  } cases[] = {
      {0, std::string(1, '\0')},
      {'a', "a"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x41F, "\xD0\x9F"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0x2566, "\xE2\x95\xA6"},
      {0xD7FF, "\xED\x9F\xBF"},
      {0xE000, "\xEE\x80\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x1F600, "\xF0\x9F\x98\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      // No character: nothing.
      {0xD800, ""},
      {0xDFFF, ""},
      {0x110000, ""},
      {0xFFFFFFFF, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EncodeUtf8(c.code).view(), c.bytes) << std::hex << uint32_t{c.code};
}

// Every character decodes from its encoding, whatever follows it; and
// whatever decodes, of every sequence of a lead byte and a second byte
// followed by any of a few tails, is a character whose encoding is the
// bytes it took: none is overlong, a surrogate or past U+10FFFF.
TEST(Utf8Test, DecodesExactlyTheEncodingsOfCharacters) {
  for (char32_t code = 0; code <= 0x10FFFF; ++code) {
    const Utf8Bytes encoded = EncodeUtf8(code);
    if (code >= 0xD800 && code <= 0xDFFF) {
      ASSERT_EQ(encoded.length, 0) << std::hex << uint32_t{code};
      continue;
    }
    // The extra continuation byte catches a decoder that reads too far: U+0080 encodes as C2 80,
    // so the input is C2 80 80 and the length must stay 2.
    const Utf8Character character = DecodeUtf8(std::string(encoded.view()) + "\x80");
    ASSERT_EQ(character.length, encoded.length) << std::hex << uint32_t{code};
    ASSERT_EQ(uint32_t{character.code}, uint32_t{code});
  }
  // After the two bytes before them, these make inputs of two to four bytes, up to the longest
  // sequence. 80 and BF are the lowest and highest continuation bytes, and z breaks a sequence
  // off.
  const std::string tails[] = {"", "\x80", "\xBF", "\x80\x80", "\xBF\xBF", "\x80z", "z"};
  for (int lead = 0x80; lead < 0x100; ++lead) {
    for (int second = 0; second < 0x100; ++second) {
      for (const std::string& tail : tails) {
        // The braces build a string of exactly these two chars, so a second byte of 0 stays in it.
        const std::string bytes =
            std::string{static_cast<char>(lead), static_cast<char>(second)} + tail;
        const Utf8Character character = DecodeUtf8(bytes);
        // A refusal passes here unchecked; a valid encoding wrongly refused shows up in the loop
        // above instead.
        if (character.length == 0) continue;
        // E2 82 80 80 decodes to U+2080 from three bytes, so its encoding is compared with E2 82
        // 80 and the last byte is left out.
        ASSERT_EQ(EncodeUtf8(character.code).view(), bytes.substr(0, character.length))
            << std::hex << lead << " " << second;
      }
    }
  }
}

TEST(Utf8Test, TellsWhatEachByteBegins) {
  const struct {
    uint8_t byte;
    int length;
    bool continuation;
  } cases[] = {
      {0x00, 1, false}, {0x7F, 1, false}, {0x80, 0, true},  {0xBF, 0, true},  {0xC0, 0, false},
      {0xC1, 0, false}, {0xC2, 2, false}, {0xDF, 2, false}, {0xE0, 3, false}, {0xEF, 3, false},
      {0xF0, 4, false}, {0xF4, 4, false}, {0xF5, 0, false}, {0xFF, 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8LeadLength(c.byte), c.length) << std::hex << int{c.byte};
    EXPECT_EQ(IsUtf8Continuation(c.byte), c.continuation) << std::hex << int{c.byte};
  }
}

// Each whole character is one, and so is each byte that is part of none.
TEST(Utf8Test, CountsAndCutsCharacters) {
  const struct {
    std::string text;
    // E0 90 90 counts as 3, because an overlong form is no character and its bytes stand alone; 80
    // D0 9F counts as 2, a stray byte and a letter.
    size_t count;
    std::string firstTwo;
  } cases[] = {
      {"", 0, ""},
      {"a", 1, "a"},
      {"abc", 3, "ab"},
      {"80 × 25", 7, "80"},
      {"Нужно", 5, "Ну"},
      {"\xF0\x9F\x98\x80\xE2\x82\xAC!", 3, "\xF0\x9F\x98\x80\xE2\x82\xAC"},
      {"\xE2\x82z", 3, "\xE2\x82"},
      {"\xE0\x90\x90", 3, "\xE0\x90"},
      {"\x80\xD0\x9F", 2, "\x80\xD0\x9F"},
      {"\xD0", 1, "\xD0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CountUtf8Characters(c.text), c.count);
    EXPECT_EQ(CutUtf8Text(c.text, 2), c.firstTwo);
    EXPECT_EQ(CutUtf8Text(c.text, 0), "");
    EXPECT_EQ(CutUtf8Text(c.text, c.count), c.text);
    EXPECT_EQ(CutUtf8Text(c.text, c.count + 1), c.text);
  }
}

// The conversions are the compiler's too, for the code-page-866 literals.
static_assert(EncodeUtf8(0x41F).view() == "\xD0\x9F");
static_assert(DecodeUtf8("\xE2\x95\xA6").code == 0x2566);
// 5 letters, 4 digits, the sign and 3 spaces make 13 characters, from 19 bytes of UTF-8.
static_assert(CountUtf8Characters("Нужно 80 × 25") == 13);

}  // namespace
