#include "messages/message_charset.h"

#include <errno.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstdint>

namespace {

// The conversion chosen, from UTF-8 to the locale's character set.
struct MessageCharset {
  iconv_t conversion = nullptr;  // open while chosen
  bool chosen = false;
  // The start of a character that one write to stderr cut off, for the next.
  char cutOff[4];
  size_t cutOffLength = 0;
};
MessageCharset Charset;

// The Cyrillic letters А to я (U+0410 to U+044F) in Latin letters.
constexpr const char* LatinLetters[64] = {
    "A", "B", "V", "G", "D", "E",  "Zh", "Z",  "I",  "Y",    "K", "L", "M", "N", "O",  "P",
    "R", "S", "T", "U", "F", "Kh", "Ts", "Ch", "Sh", "Shch", "",  "Y", "",  "E", "Yu", "Ya",
    "a", "b", "v", "g", "d", "e",  "zh", "z",  "i",  "y",    "k", "l", "m", "n", "o",  "p",
    "r", "s", "t", "u", "f", "kh", "ts", "ch", "sh", "shch", "",  "y", "",  "e", "yu", "ya"};

// Other characters of the messages, in ASCII.
struct LatinForm {
  char32_t code;
  const char* latin;
};
constexpr LatinForm LatinForms[] = {
    {0x0401, "Yo"}, {0x0451, "yo"}, {0x00AB, "\""}, {0x00BB, "\""}, {0x201C, "\""},
    {0x201D, "\""}, {0x201E, "\""}, {0x2014, "-"},  {0x2013, "-"},  {0x2026, "..."},
    {0x00D7, "x"},  {0x00B7, "."},  {0x2116, "No"}, {0x00A0, " "},
};

// The character at the start of bytes (some bytes at least): its length
// and code; length 1 and code 0 where they do not start one.
struct Character {
  size_t length;
  char32_t code;
};
Character ReadCharacter(const unsigned char* bytes, size_t size) {
  const unsigned char lead = bytes[0];
  const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (length == 1 || size < length) return {1, lead < 0x80 ? lead : 0u};
  char32_t code = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((bytes[i] & 0xC0) != 0x80) return {1, 0};
    code = code << 6 | (bytes[i] & 0x3F);
  }
  return {length, code};
}

const char* LatinFormOf(char32_t code) {
  if (code >= 0x0410 && code <= 0x044F) return LatinLetters[code - 0x0410];
  for (const LatinForm& form : LatinForms)
    if (form.code == code) return form.latin;
  return "?";
}

// The locale's character set, by the C library where it has the locale,
// else as its name gives it (ru_RU.KOI8-R); empty where neither tells.
void FindLocaleCharset(char* charset, size_t room) {
  charset[0] = 0;
  if (locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0))) {
    snprintf(charset, room, "%s", nl_langinfo_l(CODESET, locale));
    freelocale(locale);
    return;
  }
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = getenv(name);
    if (value == nullptr || *value == 0) continue;
    const char* dot = strchr(value, '.');
    if (dot != nullptr)
      snprintf(charset, room, "%.*s", static_cast<int>(strcspn(dot + 1, "@")), dot + 1);
    return;
  }
}

bool IsUtf8(const char* charset) {
  char letters[8];
  size_t count = 0;
  for (const char* c = charset; *c != 0 && count < sizeof letters; ++c)
    if (*c != '-' && *c != '_')
      letters[count++] = *c >= 'a' && *c <= 'z' ? static_cast<char>(*c - 'a' + 'A') : *c;
  return count == 4 && memcmp(letters, "UTF8", 4) == 0;
}

bool WriteEverything(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    const ssize_t n = write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// Where text ends inside a character, how many of its bytes it holds.
size_t CutOffBytes(const char* text, size_t length) {
  for (size_t back = 1; back <= 3 && back <= length; ++back) {
    const auto byte = static_cast<unsigned char>(text[length - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation: its lead is further back
    const size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return needed > back ? back : 0;
  }
  return 0;
}

// stderr's writes, converted, a piece at a time; a character cut off at a
// piece's end waits for the rest, in the next piece or the next write.
ssize_t WriteConverted(void*, const char* bytes, size_t size) {
  const size_t total = size;
  while (size > 0) {
    char text[256];
    size_t length = Charset.cutOffLength;
    memcpy(text, Charset.cutOff, length);
    const size_t taken = size < sizeof text - length ? size : sizeof text - length;
    memcpy(text + length, bytes, taken);
    length += taken;
    bytes += taken;
    size -= taken;
    Charset.cutOffLength = CutOffBytes(text, length);
    length -= Charset.cutOffLength;
    memcpy(Charset.cutOff, text + length, Charset.cutOffLength);
    char converted[4 * sizeof text];
    const std::string_view out =
        ConvertMessage(std::string_view(text, length), converted, sizeof converted);
    if (!WriteEverything(STDERR_FILENO, out.data(), out.size())) return -1;
  }
  return static_cast<ssize_t>(total);
}

}  // namespace

bool ConvertMessagesTo(const char* charset) {
  if (Charset.chosen) iconv_close(Charset.conversion);
  Charset.chosen = false;
  if (charset[0] == 0 || IsUtf8(charset)) return false;
  Charset.conversion = iconv_open(charset, "UTF-8");
  // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open's failure is (iconv_t) -1
  Charset.chosen = Charset.conversion != reinterpret_cast<iconv_t>(-1);
  return Charset.chosen;
}

void PrepareMessageCharset() {
  char charset[64];
  FindLocaleCharset(charset, sizeof charset);
  if (!ConvertMessagesTo(charset)) return;
  FILE* converted = fopencookie(nullptr, "w", {nullptr, WriteConverted, nullptr, nullptr});
  if (converted == nullptr) return;
  setvbuf(converted, nullptr, _IONBF, 0);
  stderr = converted;
}

std::string_view ConvertMessage(std::string_view text, char* out, size_t room) {
  if (!Charset.chosen) return text;
  char* in = const_cast<char*>(text.data());  // iconv reads it only
  size_t inLeft = text.size();
  char* at = out;
  size_t outLeft = room;
  while (inLeft > 0) {
    if (iconv(Charset.conversion, &in, &inLeft, &at, &outLeft) != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) break;
    // No place for the character (or not one): in Latin letters.
    const Character character = ReadCharacter(reinterpret_cast<unsigned char*>(in), inLeft);
    const char* latin = LatinFormOf(character.code);
    const size_t length = strlen(latin);
    if (length > outLeft) break;
    for (const char* c = latin; *c != 0; ++c) *at++ = *c;
    outLeft -= length;
    in += character.length;
    inLeft -= character.length;
  }
  iconv(Charset.conversion, nullptr, nullptr, &at, &outLeft);  // a stateful set's end
  return std::string_view(out, static_cast<size_t>(at - out));
}
