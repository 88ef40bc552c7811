#include "messages/language.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

Language MessageLanguage = Language::English;

Language PickMessageLanguage(const char* lcAll, const char* lcMessages, const char* lang) {
  for (const char* locale : {lcAll, lcMessages, lang}) {
    if (locale == nullptr || *locale == 0) continue;
    // The language is what stands before the territory, the codeset or the
    // modifier: language[_territory][.codeset][@modifier].
    const size_t length = strcspn(locale, "_.@");
    return length == 2 && strncmp(locale, "ru", 2) == 0 ? Language::Russian : Language::English;
  }
  return Language::English;
}

void ChooseMessageLanguage() {
  MessageLanguage = PickMessageLanguage(getenv("LC_ALL"), getenv("LC_MESSAGES"), getenv("LANG"));
}

const char* PickMessageText(const Message& message) {
  return MessageLanguage == Language::Russian ? message.russian : message.english;
}
