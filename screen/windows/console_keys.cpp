#include "screen/windows/console_keys.h"

#include "screen/keys.h"
#include "screen/utf8.h"

namespace {

// The virtual-key codes the conversion looks at.
constexpr uint16_t VirtualKeyBack = 0x08;
constexpr uint16_t VirtualKeyReturn = 0x0D;
constexpr uint16_t VirtualKeyMenu = 0x12;  // Alt
constexpr uint16_t VirtualKeyEscape = 0x1B;
constexpr uint16_t VirtualKeyDecimal = 0x6E;  // the keypad's decimal key

// Appends a character in UTF-8; false where there is no room.
bool AppendUtf8(ConsoleKeyBytes& out, char32_t ch) {
  const Utf8Bytes encoded = EncodeUtf8(ch);
  if (out.length + encoded.length > ConsoleKeyBytesLongest) return false;
  for (char byte : encoded.view()) out.bytes[out.length++] = static_cast<uint8_t>(byte);
  return true;
}

// The character a key types as a terminal sends it: the keys whose
// character a console and a terminal write differently first.
char32_t TerminalCharacter(uint16_t virtualKey, char16_t unit) {
  switch (virtualKey) {
    case VirtualKeyBack:
      return 0x7F;
    case VirtualKeyReturn:
      return '\r';
    case VirtualKeyEscape:
      return 0x1B;
    case VirtualKeyDecimal:
      return '.';
    default:
      return unit;
  }
}

}  // namespace

ConsoleKeyBytes BytesOfConsoleKey(ConsoleKeyReader& reader, const ConsoleKeyEvent& key) {
  ConsoleKeyBytes out;
  const char16_t unit = key.unicodeChar;
  // A release types nothing, but for Alt's, which hands over the character
  // whose code was typed on the keypad meanwhile.
  const bool typed = key.keyDown || (key.virtualKeyCode == VirtualKeyMenu && unit != 0);
  if (!typed || unit == 0) return out;
  if (unit == BreakByte) {
    out.breakPressed = true;
    return out;
  }
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    reader.highSurrogate = unit;
    return out;
  }
  char32_t ch;
  if (unit >= 0xDC00 && unit <= 0xDFFF) {
    if (reader.highSurrogate == 0) return out;  // a second half alone: nothing
    ch = 0x10000 + ((char32_t{reader.highSurrogate} - 0xD800) << 10) + (unit - 0xDC00);
    reader.highSurrogate = 0;
  } else {
    reader.highSurrogate = 0;
    ch = TerminalCharacter(key.virtualKeyCode, unit);
  }
  const int times = key.repeatCount == 0 ? 1 : key.repeatCount;
  for (int i = 0; i < times && AppendUtf8(out, ch); ++i) {
  }
  return out;
}
