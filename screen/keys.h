// Turns the bytes a terminal sends for keys into the console's key codes
// (backend.h): printable characters as code-page-866 codes, Enter,
// Backspace, Esc and the break key (byte 3, Ctrl-C); escape sequences of
// cursor and function keys, and the strings a terminal answers queries with
// (Esc P or Esc ] up to ST or BEL), are read whole and dropped, as are
// other control codes. There are no Alt keys: Esc followed by a byte that
// begins no sequence is Esc, then that byte as typed.
#pragma once

#include <cstddef>
#include <cstdint>

// The byte Ctrl-C types: the break key, wherever keys come as the bytes or
// characters a terminal, a page or a Windows console hands over.
inline constexpr uint8_t BreakByte = 0x03;
// How long a lone Esc waits for a following byte before it counts as the
// key. Only a lone Esc waits: a sequence once begun, or a UTF-8 character,
// is read to its end however slowly its bytes arrive.
inline constexpr int EscapeTimeoutMs = 25;
// The parameter and intermediate bytes a sequence may have; past them it is
// dropped and what follows counts as typed.
inline constexpr int LongestSequence = 32;
// The bytes a terminal's answer string may have between its introducer and
// its end; past them it is dropped and what follows counts as typed.
inline constexpr int LongestString = 64;

struct KeyDecoder {
  uint8_t state = 0;            // what the bytes so far have begun
  uint8_t sequenceBytes = 0;    // parameter and intermediate bytes of the sequence or string begun
  uint8_t characterLength = 0;  // bytes of the UTF-8 character begun so far
  char character[4] = {};       // those bytes, the lead byte first
  bool afterReturn = false;     // the last byte was a carriage return
  int held = -1;                // a second key completed by the last byte, or -1
};

// Feeds one byte; returns a key code, or -1 when the byte completes none.
// A byte after Esc that begins no sequence completes two keys: Esc, which
// is returned, and the byte's own, held for DecodeHeldKey.
int DecodeKeyByte(KeyDecoder& decoder, uint8_t byte);
// The key held by the last byte, or -1; taken once.
int DecodeHeldKey(KeyDecoder& decoder);
// The next key the bytes from pos on complete, a key held by the last byte
// first; pos moves past the bytes taken. -1 once they are used up without
// completing one.
int DecodeNextKey(KeyDecoder& decoder, const uint8_t* bytes, size_t& pos, size_t length);
// True after a lone Esc (also one after the start of an answer string),
// which the reader should wait for at most EscapeTimeoutMs before calling
// DecodeKeyTimeout.
bool DecoderWaiting(const KeyDecoder& decoder);
// No byte came within the timeout: returns KeyEscape for a lone Esc, else
// -1, and drops whatever was started.
int DecodeKeyTimeout(KeyDecoder& decoder);

// Takes the first answer to a cursor position request (CSI row ; column R)
// out of bytes[pos, length), moving the bytes after it up and shortening
// length; returns its column, or 0 where none has come whole yet. An answer
// begun at the end may still be coming: nothing is taken then. The bytes
// around an answer are left for DecodeNextKey.
int TakePositionAnswer(uint8_t* bytes, size_t pos, size_t& length);
// Takes the first whole answer string (Esc P or Esc ], printable bytes, and
// ST or BEL) out of bytes[pos, length) as TakePositionAnswer does, and
// copies its introducer's letter (P or ]) and the bytes between into text,
// cut to capacity; returns how many it copied, 0 where none has come whole.
size_t TakeStringAnswer(uint8_t* bytes, size_t pos, size_t& length, char* text, size_t capacity);
