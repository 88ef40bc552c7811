// The key decoder: one byte at a time, a small state machine over what the
// bytes so far have begun (nothing, an Esc, an escape sequence, a UTF-8
// character, a terminal's answer string). Beside it, the terminal's answers
// to the start's queries are picked out of the bytes typed.
#include "screen/keys.h"

#include "screen/backend.h"
#include "screen/cp866.h"
#include "screen/utf8.h"

namespace {

enum : uint8_t {
  Ground = 0,
  AfterEscape,   // Esc, then nothing yet
  AfterBracket,  // Esc [, then nothing yet
  InSequence,    // Esc [ or Esc O: parameters and intermediates up to a final byte
  InConsoleKey,  // Esc [ [: a Linux console function key, one letter to come
  InCharacter,   // a UTF-8 character whose continuation bytes are still due
  InString,      // Esc P or Esc ]: an answer string, up to ST or BEL
  InStringEnd    // an Esc in an answer string: ST if a backslash follows
};

constexpr uint8_t Escape = 0x1B;
constexpr uint8_t Bell = 0x07;

// Esc and a letter that begin an answer string: DCS and OSC.
bool StartsString(uint8_t letter) {
  return letter == 'P' || letter == ']';
}

// Adds a byte to the UTF-8 character begun and decodes the bytes so far;
// while they are a character cut short, the decoder waits for the rest.
Utf8Character AddCharacterByte(KeyDecoder& decoder, uint8_t byte) {
  decoder.character[decoder.characterLength++] = static_cast<char>(byte);
  const Utf8Character character = DecodeUtf8({decoder.character, decoder.characterLength});
  decoder.state = character.cut ? InCharacter : Ground;
  return character;
}

int DecodeGround(KeyDecoder& decoder, uint8_t byte) {
  bool afterReturn = decoder.afterReturn;
  decoder.afterReturn = false;
  if (byte >= 0x20 && byte <= 0x7E) return byte;
  switch (byte) {
    case '\r':
      decoder.afterReturn = true;
      return KeyEnter;
    case '\n':
      return afterReturn ? -1 : KeyEnter;  // the line feed of a CR LF pair
    case 0x7F:
    case 0x08:
      return KeyBackspace;
    case BreakByte:
      return KeyBreak;
    case Escape:
      decoder.state = AfterEscape;
      return -1;
    default:
      break;
  }
  if (byte >= 0x80) {  // a UTF-8 character's lead byte begins it
    decoder.characterLength = 0;
    AddCharacterByte(decoder, byte);
  }
  return -1;  // other control codes, and bytes that begin no character
}

}  // namespace

int DecodeKeyByte(KeyDecoder& decoder, uint8_t byte) {
  switch (decoder.state) {
    case AfterEscape:
      decoder.state = Ground;
      if (byte == '[') {
        decoder.state = AfterBracket;
      } else if (byte == 'O' || StartsString(byte)) {
        decoder.state = byte == 'O' ? InSequence : InString;
        decoder.sequenceBytes = 0;
      } else {
        decoder.held = DecodeGround(decoder, byte);  // the byte as typed, after the Esc
        return KeyEscape;
      }
      return -1;
    case AfterBracket:
      decoder.state = byte == '[' ? InConsoleKey : InSequence;
      decoder.sequenceBytes = 0;
      if (byte == '[') return -1;
      return DecodeKeyByte(decoder, byte);
    case InConsoleKey:
      decoder.state = Ground;
      if (byte >= 0x40 && byte <= 0x7E) return -1;  // F1 to F5: the letter
      return DecodeGround(decoder, byte);
    case InSequence:
      if (byte >= 0x20 && byte <= 0x3F && ++decoder.sequenceBytes <= LongestSequence)
        return -1;  // parameter or intermediate
      decoder.state = Ground;
      if (byte >= 0x40 && byte <= 0x7E) return -1;  // the final byte
      return DecodeGround(decoder, byte);           // broken off, or too long
    case InString:
      if (byte >= 0x20 && byte <= 0x7E && ++decoder.sequenceBytes <= LongestString) return -1;
      if (byte == Escape) {
        decoder.state = InStringEnd;
        return -1;
      }
      decoder.state = Ground;
      if (byte == Bell) return -1;         // the end
      return DecodeGround(decoder, byte);  // broken off, or too long
    case InStringEnd:
      decoder.state = Ground;
      if (byte == '\\') return -1;  // ST
      decoder.state = AfterEscape;  // broken off by an Esc of its own
      return DecodeKeyByte(decoder, byte);
    case InCharacter: {
      // Whole: its code-page-866 code, or -1 where the code page lacks it.
      // Broken off, overlong, a surrogate or past U+10FFFF: dropped, and the
      // byte that made it so stands as typed.
      const Utf8Character character = AddCharacterByte(decoder, byte);
      if (character.length != 0) return Cp866FromUnicode(character.code);
      if (character.cut) return -1;
      return DecodeGround(decoder, byte);
    }
    default:
      return DecodeGround(decoder, byte);
  }
}

int DecodeHeldKey(KeyDecoder& decoder) {
  int key = decoder.held;
  decoder.held = -1;
  return key;
}

int DecodeNextKey(KeyDecoder& decoder, const uint8_t* bytes, size_t& pos, size_t length) {
  int key = DecodeHeldKey(decoder);
  while (key < 0 && pos < length) key = DecodeKeyByte(decoder, bytes[pos++]);
  return key;
}

// An Esc inside an answer string is the key too where nothing follows it:
// the terminal sends its answers whole.
bool DecoderWaiting(const KeyDecoder& decoder) {
  return decoder.state == AfterEscape || decoder.state == InStringEnd;
}

int DecodeKeyTimeout(KeyDecoder& decoder) {
  bool loneEscape = DecoderWaiting(decoder);
  decoder.state = Ground;
  decoder.characterLength = 0;
  return loneEscape ? KeyEscape : -1;
}

int TakePositionAnswer(uint8_t* bytes, size_t pos, size_t& length) {
  for (size_t start = pos; start + 1 < length; ++start) {
    if (bytes[start] != Escape || bytes[start + 1] != '[') continue;
    size_t i = start + 2;
    int numbers[2] = {0, 0}, count = 0;
    for (; i < length && count < 2; ++i) {
      uint8_t byte = bytes[i];
      if (byte >= '0' && byte <= '9' && numbers[count] < 10000) {
        numbers[count] = numbers[count] * 10 + (byte - '0');
      } else if (byte == ';' && count == 0) {
        count = 1;
      } else if (byte == 'R' && count == 1) {
        count = 2;
      } else {
        break;
      }
    }
    if (count < 2 && i == length) return 0;  // may be an answer still coming
    if (count < 2) continue;
    for (size_t from = i; from < length; ++from) bytes[start + from - i] = bytes[from];
    length -= i - start;
    return numbers[1];
  }
  return 0;
}

size_t TakeStringAnswer(uint8_t* bytes, size_t pos, size_t& length, char* text, size_t capacity) {
  for (size_t start = pos; start + 1 < length; ++start) {
    if (bytes[start] != Escape || !StartsString(bytes[start + 1])) continue;
    size_t i = start + 2;
    while (i < length && bytes[i] >= 0x20 && bytes[i] <= 0x7E && i - start - 2 < LongestString) ++i;
    if (i == length || (bytes[i] == Escape && i + 1 == length)) return 0;  // may still be coming
    size_t end = bytes[i] == Bell ? i + 1 : bytes[i] == Escape && bytes[i + 1] == '\\' ? i + 2 : 0;
    if (end == 0) continue;  // broken off
    size_t copied = 0;
    for (size_t from = start + 1; from < i && copied < capacity; ++from)
      text[copied++] = static_cast<char>(bytes[from]);
    for (size_t from = end; from < length; ++from) bytes[start + from - end] = bytes[from];
    length -= end - start;
    return copied;
  }
  return 0;
}
