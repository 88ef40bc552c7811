// Turns the bytes a terminal sends for keys into the console's key codes
// (backend.h): printable characters as code-page-866 codes, Enter,
// Backspace and a lone Esc; escape sequences of cursor and function keys
// are read whole and dropped, as are other control codes.
#pragma once

#include <cstdint>

// How long an Esc waits for a following byte before it counts as the key.
inline constexpr int EscapeTimeoutMs = 25;

struct KeyDecoder {
  uint8_t state = 0;         // what the bytes so far have begun
  uint8_t remaining = 0;     // continuation bytes still due in a UTF-8 sequence
  uint8_t length = 0;        // bytes of the UTF-8 sequence begun, lead byte included
  uint32_t codePoint = 0;    // the UTF-8 character gathered so far
  bool afterReturn = false;  // the last byte was a carriage return
};

// Feeds one byte; returns a key code, or -1 when the byte completes none.
int DecodeKeyByte(KeyDecoder& decoder, uint8_t byte);
// True while a started Esc, escape sequence or UTF-8 character waits for
// more bytes, so that the reader should wait at most EscapeTimeoutMs.
bool DecoderWaiting(const KeyDecoder& decoder);
// No byte came within the timeout: returns KeyEscape for a lone Esc, else
// -1, and drops whatever was started.
int DecodeKeyTimeout(KeyDecoder& decoder);
