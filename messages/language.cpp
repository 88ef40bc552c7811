/*
 * Settles which of a message's two texts is shown and keeps the choice in one global that
 * PickMessageText reads at each call. ChooseMessageLanguage has to run before the first message
 * that should follow the user's locale; until then the texts come out in English.
 */
#include "messages/language.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#ifdef _WIN32
#include <windows.h>
#endif

Language MessageLanguage = Language::English;

const char* FindMessageLocale(const char* lcAll, const char* lcMessages, const char* lang) {
  for (const char* locale : {lcAll, lcMessages, lang})
    if (locale != nullptr && *locale != 0) return locale;
  return nullptr;
}

Language PickMessageLanguage(const char* lcAll, const char* lcMessages, const char* lang) {
  const char* locale = FindMessageLocale(lcAll, lcMessages, lang);
  if (locale == nullptr) return Language::English;
  // The language is what stands before the territory, the codeset or the
  // modifier: language[_territory][.codeset][@modifier].
  const size_t length = strcspn(locale, "_.@");
  // Without a separator strcspn gives the whole length, so ru counts 2 and matches, while rue_UA
  // counts 3 and fails before the letters are compared.
  return length == 2 && strncmp(locale, "ru", 2) == 0 ? Language::Russian : Language::English;
}

Language PickLanguageOfWindows(uint16_t languageId) {
  constexpr uint16_t PrimaryLanguageBits = 0x3FF, PrimaryRussian = 0x19;
  return (languageId & PrimaryLanguageBits) == PrimaryRussian ? Language::Russian
                                                              : Language::English;
}

void ChooseMessageLanguage() {
  const char* lcAll = getenv("LC_ALL");
  const char* lcMessages = getenv("LC_MESSAGES");
  const char* lang = getenv("LANG");
#ifdef _WIN32
  // A locale that is set wins even when it is not Russian: LANG=C keeps English on a Russian
  // Windows.
  if (FindMessageLocale(lcAll, lcMessages, lang) == nullptr) {
    MessageLanguage = PickLanguageOfWindows(GetUserDefaultUILanguage());
    return;
  }
#endif
  MessageLanguage = PickMessageLanguage(lcAll, lcMessages, lang);
}

const char* PickMessageText(const Message& message) {
  return MessageLanguage == Language::Russian ? message.russian : message.english;
}
