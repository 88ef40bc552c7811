#include "messages/language.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

namespace {

// LC_ALL, LC_MESSAGES and LANG (nullptr where unset), and the language
// they name.
struct LocaleCase {
  const char* lcAll;
  const char* lcMessages;
  const char* lang;
  Language language;
};

const LocaleCase LocaleCases[] = {
    {nullptr, nullptr, nullptr, Language::English},
    {nullptr, nullptr, "ru_RU.UTF-8", Language::Russian},
    {nullptr, nullptr, "en_US.UTF-8", Language::English},
    {nullptr, nullptr, "C.UTF-8", Language::English},
    {nullptr, nullptr, "C", Language::English},
    {nullptr, nullptr, "POSIX", Language::English},
    // Russian in any territory, codeset or modifier.
    {nullptr, nullptr, "ru", Language::Russian},
    {nullptr, nullptr, "ru_UA.KOI8-U", Language::Russian},
    {nullptr, nullptr, "ru.CP1251", Language::Russian},
    {nullptr, nullptr, "ru@latin", Language::Russian},
    // Languages whose codes begin with the letters of Russian's.
    {nullptr, nullptr, "rue_UA", Language::English},
    {nullptr, nullptr, "r", Language::English},
    {nullptr, nullptr, "RU_RU.UTF-8", Language::English},
    // The first that is set and not empty decides.
    {"C", nullptr, "ru_RU.UTF-8", Language::English},
    {"C.UTF-8", "ru_RU.UTF-8", "ru_RU.UTF-8", Language::English},
    {"ru_RU.UTF-8", "en_US.UTF-8", "en_US.UTF-8", Language::Russian},
    {nullptr, "ru_RU.UTF-8", "en_US.UTF-8", Language::Russian},
    {nullptr, "en_GB.UTF-8", "ru_RU.UTF-8", Language::English},
    {"", nullptr, "ru_RU.UTF-8", Language::Russian},
    {"", "", "ru_RU.UTF-8", Language::Russian},
    {"", "ru_RU.UTF-8", "C", Language::Russian},
    {"", "", "", Language::English},
};

const char* Show(const char* value) {
  return value ? value : "(unset)";
}

TEST(LanguageTest, TheFirstLocaleSetPicksTheLanguage) {
  for (const LocaleCase& c : LocaleCases) {
    SCOPED_TRACE(std::string("LC_ALL=") + Show(c.lcAll) + " LC_MESSAGES=" + Show(c.lcMessages) +
                 " LANG=" + Show(c.lang));
    EXPECT_EQ(PickMessageLanguage(c.lcAll, c.lcMessages, c.lang), c.language);
  }
}

TEST(LanguageTest, ALocaleIsFoundOnlyWhereOneIsSetAndNotEmpty) {
  EXPECT_EQ(FindMessageLocale(nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(FindMessageLocale("", "", ""), nullptr);
  EXPECT_STREQ(FindMessageLocale("", nullptr, "C"), "C");
  EXPECT_STREQ(FindMessageLocale(nullptr, "ru_RU.UTF-8", "C"), "ru_RU.UTF-8");
}

// Windows' language identifiers (LANGID: sublanguage << 10 | primary
// language) and the language of the messages for each.
const std::pair<uint16_t, Language> WindowsLanguageCases[] = {
    {0x0419, Language::Russian},  // ru-RU
    {0x0819, Language::Russian},  // ru-MD
    {0x0019, Language::Russian},  // Russian, no country
    {0x0409, Language::English},  // en-US
    {0x0809, Language::English},  // en-GB
    {0x0422, Language::English},  // uk-UA
    {0x0423, Language::English},  // be-BY
    {0x0439, Language::English},  // hi-IN: 0x39, whose low five bits are Russian's
    {0x0000, Language::English},  // neutral
    {0x0C00, Language::English},  // custom default
};

TEST(LanguageTest, WindowsRussianInAnyCountryPicksRussian) {
  for (const auto& [languageId, language] : WindowsLanguageCases) {
    SCOPED_TRACE(languageId);
    EXPECT_EQ(PickLanguageOfWindows(languageId), language);
  }
}

TEST(LanguageTest, AMessageIsGivenInTheLanguageChosen) {
  const Message message = {"the English", "по-русски"};
  const Language saved = MessageLanguage;
  MessageLanguage = Language::Russian;
  EXPECT_STREQ(PickMessageText(message), "по-русски");
  MessageLanguage = Language::English;
  EXPECT_STREQ(PickMessageText(message), "the English");
  MessageLanguage = saved;
}

}  // namespace
