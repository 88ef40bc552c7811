// The language of what the program says outside its 80 x 25 screen: the
// usage, the refusals of the command line, the batch mode's and the
// terminal's messages, and the notice of a terminal too small. Russian where
// the user's locale names Russian, English everywhere else; on Windows,
// where no locale is named, Russian where the user's interface is in
// Russian. The screen's own texts are Russian whatever the locale.
#pragma once

#include <cstdint>

enum class Language { English, Russian };

// One text in both languages.
struct Message {
  const char* english;
  const char* russian;
};

// The language the messages are written in; English until chosen.
extern Language MessageLanguage;

// The language the locale names, looked up as the C library looks up the
// locale of messages: the first of LC_ALL, LC_MESSAGES and LANG that is set
// and not empty decides. Russian where its language is ru (ru, ru_RU.UTF-8,
// ru_UA.KOI8-U, ru@..., ru.CP1251); English for any other locale (C,
// en_US.UTF-8, rue_UA) and where none is set.
Language PickMessageLanguage(const char* lcAll, const char* lcMessages, const char* lang);

// The first of LC_ALL, LC_MESSAGES and LANG that is set and not empty, or
// nullptr where none is.
const char* FindMessageLocale(const char* lcAll, const char* lcMessages, const char* lang);

// The language of a Windows user interface language (a LANGID, as
// GetUserDefaultUILanguage gives it): Russian where its primary language is
// Russian (0x19), in any country; English for any other.
Language PickLanguageOfWindows(uint16_t languageId);

// Sets MessageLanguage from the process's environment; on Windows, where it
// names no locale, from the user's interface language, which Windows sets
// and the environment does not.
void ChooseMessageLanguage();

// The message in MessageLanguage.
const char* PickMessageText(const Message& message);
