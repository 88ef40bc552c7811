// The key records of a Windows console (ReadConsoleInputW) as the bytes a
// terminal sends for the same keys, for the key decoder: a typed character
// in UTF-8, Enter as a carriage return, Backspace as DEL, Esc as ESC. Keys
// that type no character (cursor and function keys, modifiers alone) give
// nothing, as do key releases, but for the character that the console hands
// over as Alt is let go after its code was typed on the keypad. The
// keypad's decimal key types the point, whatever the keyboard layout puts
// there. Ctrl-C is the break key, reported apart from the bytes.
//
// Plain data in and out, so that the conversion is tested on any system;
// the fields are those of the console's KEY_EVENT_RECORD.
#pragma once

#include <cstddef>
#include <cstdint>

struct ConsoleKeyEvent {
  bool keyDown;
  uint16_t repeatCount;     // the key held down: typed this many times
  uint16_t virtualKeyCode;  // VK_...
  char16_t unicodeChar;     // the character typed, a UTF-16 unit; 0 for none
};

// A character in two UTF-16 units arrives as two records.
struct ConsoleKeyReader {
  char16_t highSurrogate = 0;  // the first half of a character, awaiting its second
};

// The bytes of one record, at most this many however often it repeats.
inline constexpr size_t ConsoleKeyBytesLongest = 64;

struct ConsoleKeyBytes {
  uint8_t bytes[ConsoleKeyBytesLongest];
  size_t length = 0;
  bool breakPressed = false;  // Ctrl-C: the break key, which gives no byte
};

ConsoleKeyBytes BytesOfConsoleKey(ConsoleKeyReader& reader, const ConsoleKeyEvent& key);
