// The messages on standard error in the character set of the user's locale
// (its character type: the first of LC_ALL, LC_CTYPE and LANG that is set).
// They are written in UTF-8; where the locale's set is another (ru_RU.KOI8-R,
// ru_RU.CP1251, ru_RU in ISO 8859-5, C in ASCII) they are converted to it by
// the C library's iconv, and a character that has no place there is written
// in Latin letters, as the message for a terminal not in UTF-8 is (щ shch,
// « "). Not on Windows, whose console takes UTF-8.
#pragma once

#include <cstddef>
#include <string_view>

// Finds the locale's character set; where it is not UTF-8, converts
// from then on what the program writes to stderr.
void PrepareMessageCharset();
// Converts from then on to the character set named (as iconv names them),
// or to none where it is UTF-8 or unknown; false for those.
bool ConvertMessagesTo(const char* charset);
// The text in the character set chosen, in out (room bytes, cut short
// where it does not fit), or the text itself where no conversion is chosen.
std::string_view ConvertMessage(std::string_view text, char* out, size_t room);
