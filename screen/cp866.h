// Code page 866 as the display shows it: one Unicode glyph per byte, the
// control codes included, and a compile-time converter that turns the
// program's UTF-8 source literals into the code-page-866 bytes it stores.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "screen/utf8.h"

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

// Every glyph of Cp866Glyphs in UTF-8, as the terminal is sent it.
inline constexpr auto Cp866Utf8 = [] {
  struct Table {
    Utf8Bytes glyphs[256];
  } table{};
  for (int code = 0; code < 256; ++code) table.glyphs[code] = EncodeUtf8(Cp866Glyphs[code]);
  return table;
}();

// The bytes of the longest glyph in UTF-8: all lie below U+10000.
inline constexpr std::size_t Cp866Utf8Longest = 3;
static_assert(
    [] {
      for (const Utf8Bytes& glyph : Cp866Utf8.glyphs)
        if (glyph.length == 0 || glyph.length > Cp866Utf8Longest) return false;
      return true;
    }(),
    "every glyph is a character of at most Cp866Utf8Longest bytes");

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
  // The literal's terminating zero is not part of the text.
  const std::string_view source(utf8, N - 1);
  for (std::size_t i = 0; i < source.size();) {
    const Utf8Character character = DecodeUtf8(source.substr(i));
    if (character.cut) throw "truncated UTF-8 sequence";
    if (character.length == 0) throw "malformed UTF-8 sequence";
    int code = Cp866FromUnicode(character.code);
    if (code < 0) throw "character not in code page 866";
    text.bytes[text.length++] = static_cast<unsigned char>(code);
    i += static_cast<std::size_t>(character.length);
  }
  return text;
}
