// UTF-8 in one place: a character's bytes from its code point, the
// character at the start of some bytes, and the characters of a text.
// Well-formed is as Unicode has it: a code point up to U+10FFFF that is no
// surrogate (U+D800 to U+DFFF), in the shortest of its forms. Every function
// is constexpr, so that code-page-866 literals are converted at compile time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// A character in UTF-8.
struct Utf8Bytes {
  char bytes[4];
  uint8_t length;  // 1 to 4; 0 for a value that is no character
  constexpr std::string_view view() const { return {bytes, length}; }
};

// One byte up to U+007F, two up to U+07FF, three up to U+FFFF and four up to
// U+10FFFF; none for a surrogate or a value past U+10FFFF.
constexpr Utf8Bytes EncodeUtf8(char32_t ch) {
  if ((ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF) return {{}, 0};
  constexpr uint8_t LeadMarks[5] = {0, 0x00, 0xC0, 0xE0, 0xF0};
  const uint8_t length = ch < 0x80 ? 1 : ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4;
  Utf8Bytes out{{}, length};
  for (int i = length - 1; i > 0; --i, ch >>= 6)
    out.bytes[i] = static_cast<char>(0x80 | (ch & 0x3F));
  out.bytes[0] = static_cast<char>(LeadMarks[length] | ch);
  return out;
}

// A byte that continues a character is one from 80 to BF.
constexpr bool IsUtf8Continuation(uint8_t byte) {
  return (byte & 0xC0) == 0x80;
}

// The bytes of the character a byte begins: 1 below 80, 2 from C2 to DF, 3
// from E0 to EF, 4 from F0 to F4, and 0 where it begins none (a continuation
// byte, the overlong leads C0 and C1, and F5 to FF).
constexpr int Utf8LeadLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xC2) return 0;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF5) return 4;
  return 0;
}

// A character decoded from UTF-8.
struct Utf8Character {
  char32_t code;  // where length is not 0
  int length;     // the bytes it took, 1 to 4; 0 where they hold no whole character
  bool cut;       // with a length of 0: the bytes there are begin a character, cut short
};

// The character at the start of bytes, whole where its lead byte begins one
// and each byte after it lies in the range its place allows (80 to BF, the
// second's narrowed to rule out overlong forms, surrogates and values past
// U+10FFFF); else no character, and cut where the bytes end before one does.
constexpr Utf8Character DecodeUtf8(std::string_view bytes) {
  if (bytes.empty()) return {0, 0, true};
  const auto lead = static_cast<uint8_t>(bytes[0]);
  const int length = Utf8LeadLength(lead);
  if (length <= 1) return {lead, length, false};
  uint8_t low = 0x80, high = 0xBF;  // the second byte's range
  if (lead == 0xE0) low = 0xA0;     // below U+0800: overlong
  if (lead == 0xED) high = 0x9F;    // the surrogates
  if (lead == 0xF0) low = 0x90;     // below U+10000: overlong
  if (lead == 0xF4) high = 0x8F;    // past U+10FFFF
  char32_t code = lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    if (static_cast<size_t>(i) == bytes.size()) return {0, 0, true};
    const auto next = static_cast<uint8_t>(bytes[i]);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return {0, 0, false};
    code = code << 6 | (next & 0x3F);
  }
  return {code, length, false};
}

// The characters of text: each whole one counts one, and so does each byte
// that is part of none.
constexpr size_t CountUtf8Characters(std::string_view text) {
  size_t count = 0;
  for (size_t at = 0; at < text.size(); ++count) {
    const int length = DecodeUtf8(text.substr(at)).length;
    at += length != 0 ? static_cast<size_t>(length) : 1;
  }
  return count;
}

// Text up to the end of its first count characters, counted as
// CountUtf8Characters counts them; all of it where it has no more.
constexpr std::string_view CutUtf8Text(std::string_view text, size_t count) {
  size_t at = 0;
  for (; count > 0 && at < text.size(); --count) {
    const int length = DecodeUtf8(text.substr(at)).length;
    at += length != 0 ? static_cast<size_t>(length) : 1;
  }
  return text.substr(0, at);
}
