// Code page 866 as the display shows it: one Unicode glyph per byte, the
// control codes included, and a compile-time converter that turns the
// program's UTF-8 source literals into the code-page-866 bytes it stores.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The glyph the 80 x 25 colour text screen shows for each byte. Codes below
// 0x20 and 0x7F show as the display's symbols, so no cell byte is ever a
// control code on the terminal; 0x00 and 0xFF show blank.
// clang-format off
inline constexpr char32_t Cp866Glyphs[256] = {
    // 0x00
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    // 0x10
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    // 0x20
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂',
    // 0x80
    U'А', U'Б', U'В', U'Г', U'Д', U'Е', U'Ж', U'З', U'И', U'Й', U'К', U'Л', U'М', U'Н', U'О', U'П',
    U'Р', U'С', U'Т', U'У', U'Ф', U'Х', U'Ц', U'Ч', U'Ш', U'Щ', U'Ъ', U'Ы', U'Ь', U'Э', U'Ю', U'Я',
    U'а', U'б', U'в', U'г', U'д', U'е', U'ж', U'з', U'и', U'й', U'к', U'л', U'м', U'н', U'о', U'п',
    // 0xB0
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    // 0xE0
    U'р', U'с', U'т', U'у', U'ф', U'х', U'ц', U'ч', U'ш', U'щ', U'ъ', U'ы', U'ь', U'э', U'ю', U'я',
    U'Ё', U'ё', U'Є', U'є', U'Ї', U'ї', U'Ў', U'ў', U'°', U'∙', U'·', U'√', U'№', U'¤', U'■', U'\u00A0',
};
// clang-format on

// The glyph of a byte in UTF-8, as the terminal is sent it.
struct Utf8Glyph {
  char bytes[3];
  uint8_t length;
  constexpr std::string_view view() const { return {bytes, length}; }
};

constexpr Utf8Glyph EncodeUtf8(char32_t ch) {
  if (ch < 0x80) return {{static_cast<char>(ch)}, 1};
  if (ch < 0x800)
    return {{static_cast<char>(0xC0 | (ch >> 6)), static_cast<char>(0x80 | (ch & 0x3F))}, 2};
  return {{static_cast<char>(0xE0 | (ch >> 12)), static_cast<char>(0x80 | ((ch >> 6) & 0x3F)),
           static_cast<char>(0x80 | (ch & 0x3F))},
          3};
}

// Every glyph of Cp866Glyphs in UTF-8 (all lie below U+10000).
inline constexpr auto Cp866Utf8 = [] {
  struct Table {
    Utf8Glyph glyphs[256];
  } table{};
  for (int code = 0; code < 256; ++code) table.glyphs[code] = EncodeUtf8(Cp866Glyphs[code]);
  return table;
}();

// The code-page-866 byte for a Unicode character typed at the keyboard, or
// -1 where the code page has none. Only printable characters map: the
// symbols of the control codes are display glyphs, not keys.
constexpr int Cp866FromUnicode(char32_t ch) {
  if (ch >= 0x20 && ch < 0x7F) return static_cast<int>(ch);
  for (int code = 0x80; code < 0x100; ++code)
    if (Cp866Glyphs[code] == ch) return code;
  return -1;
}

// A text in code page 866, converted from a UTF-8 literal at compile time.
template <std::size_t N>
struct Cp866Text {
  unsigned char bytes[N] = {};
  std::size_t length = 0;
  constexpr std::string_view view() const { return {reinterpret_cast<const char*>(bytes), length}; }
  constexpr operator std::string_view() const { return view(); }
};

// Converts a UTF-8 literal; a character that code page 866 lacks, or a
// malformed sequence, stops the compilation.
template <std::size_t N>
consteval Cp866Text<N> Cp866(const char (&utf8)[N]) {
  Cp866Text<N> text;
  std::size_t i = 0;
  while (i + 1 < N) {  // the literal's terminating zero is not part of the text
    auto byte = static_cast<unsigned char>(utf8[i]);
    char32_t ch;
    std::size_t extra;
    if (byte < 0x80) {
      ch = byte;
      extra = 0;
    } else if ((byte & 0xE0) == 0xC0) {
      ch = byte & 0x1F;
      extra = 1;
    } else if ((byte & 0xF0) == 0xE0) {
      ch = byte & 0x0F;
      extra = 2;
    } else {
      throw "UTF-8 sequence outside the code page";
    }
    if (i + extra + 1 >= N) throw "truncated UTF-8 sequence";
    for (std::size_t k = 1; k <= extra; ++k) {
      auto next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) throw "malformed UTF-8 sequence";
      ch = (ch << 6) | (next & 0x3F);
    }
    int code = Cp866FromUnicode(ch);
    if (code < 0) throw "character not in code page 866";
    text.bytes[text.length++] = static_cast<unsigned char>(code);
    i += extra + 1;
  }
  return text;
}
