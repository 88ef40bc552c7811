// The language of what the program says outside its 80 x 25 screen: the
// usage, the refusals of the command line, the batch mode's and the
// terminal's messages, and the notice of a terminal too small. Russian where
// the user's locale names Russian, English everywhere else; the screen's own
// texts are Russian whatever the locale.
#pragma once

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

// Sets MessageLanguage from the process's environment.
void ChooseMessageLanguage();

// The message in MessageLanguage.
const char* PickMessageText(const Message& message);
