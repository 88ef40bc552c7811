/*
 * Checks the conversion of console key records into terminal bytes, first one record at a time,
 * then over runs of records that share a reader, and last through the key decoder to the codes the
 * line editor gets. The records are built by hand, so no console is needed. A reader kept between
 * calls carries the first half of a two-unit character, so the order of calls matters in those
 * tests.
 */
#include "screen/windows/console_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/backend.h"
#include "screen/keys.h"

namespace {

// Virtual-key codes of the keys in the tables.
constexpr uint16_t Back = 0x08, Return = 0x0D, Menu = 0x12, Escape = 0x1B, ArrowUp = 0x26,
                   F1 = 0x70, Decimal = 0x6E, Numpad5 = 0x65, KeyC = 0x43, KeyA = 0x41;

ConsoleKeyEvent Down(uint16_t virtualKey, char16_t unit, uint16_t repeat = 1) {
  return {true, repeat, virtualKey, unit};
}
ConsoleKeyEvent Up(uint16_t virtualKey, char16_t unit) {
  return {false, 1, virtualKey, unit};
}

// Takes exactly length bytes: the array has no terminator, and what lies past length is never set.
std::string BytesOf(const ConsoleKeyBytes& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.bytes), bytes.length);
}

TEST(ConsoleKeysTest, EachRecordGivesTheBytesATerminalSends) {
  struct Case {
    const char* what;
    ConsoleKeyEvent key;
    const char* bytes;
    bool breakPressed;
  };
  // A unit of 0 returns before the virtual key is looked at, so the decimal key gives a point for
  // a comma but nothing with Num Lock off.
  const Case cases[] = {
      {"a digit", Down('7', u'7'), "7", false},
      {"its release", Up('7', u'7'), "", false},
      {"a Cyrillic letter", Down(KeyA, u'ф'), "ф", false},
      {"a box-drawing glyph pasted", Down(0, u'╦'), "╦", false},
      {"the minus", Down(0xBD, u'-'), "-", false},
      {"Enter", Down(Return, u'\r'), "\r", false},
      {"Backspace", Down(Back, u'\b'), "\x7f", false},
      {"Esc", Down(Escape, u'\x1b'), "\x1b", false},
      {"the keypad's 5 with Num Lock on", Down(Numpad5, u'5'), "5", false},
      {"the keypad's decimal key in a layout with the comma", Down(Decimal, u','), ".", false},
      {"the keypad's decimal key with Num Lock off", Down(Decimal, 0), "", false},
      {"a cursor key", Down(ArrowUp, 0), "", false},
      {"a function key", Down(F1, 0), "", false},
      {"Alt pressed", Down(Menu, 0), "", false},
      {"Alt let go after a code on the keypad", Up(Menu, u'Ж'), "Ж", false},
      {"Alt let go alone", Up(Menu, 0), "", false},
      {"a key held down", Down('5', u'5', 3), "555", false},
      {"a repeat count of zero", Down('5', u'5', 0), "5", false},
      {"Ctrl-C", Down(KeyC, 3), "", true},
      {"Ctrl-C let go", Up(KeyC, 3), "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new reader for each case, so that no half character passes from one to the next.
    ConsoleKeyReader reader;
    const ConsoleKeyBytes bytes = BytesOfConsoleKey(reader, c.key);
    EXPECT_EQ(BytesOf(bytes), c.bytes);
    EXPECT_EQ(bytes.breakPressed, c.breakPressed);
  }
}

TEST(ConsoleKeysTest, ACharacterInTwoUnitsIsOneCharacter) {
  ConsoleKeyReader reader;
  EXPECT_EQ(BytesOf(BytesOfConsoleKey(reader, Down(0, u'\xD83D'))), "");
  // 0xD83D gives 0x3D shifted left by 10, 0xF400; 0xDE00 adds 0x200; with 0x10000 that is U+1F600,
  // four bytes in UTF-8.
  EXPECT_EQ(BytesOf(BytesOfConsoleKey(reader, Down(0, u'\xDE00'))), "\xF0\x9F\x98\x80");
  // A second half without its first, and a first half followed by
  // something else, give nothing of the broken character.
  EXPECT_EQ(BytesOf(BytesOfConsoleKey(reader, Down(0, u'\xDE00'))), "");
  EXPECT_EQ(BytesOf(BytesOfConsoleKey(reader, Down(0, u'\xD83D'))), "");
  EXPECT_EQ(BytesOf(BytesOfConsoleKey(reader, Down('1', u'1'))), "1");
  // The digit before it cleared the waiting first half, so this second half finds none.
  EXPECT_EQ(BytesOf(BytesOfConsoleKey(reader, Down(0, u'\xDE00'))), "");
}

TEST(ConsoleKeysTest, AKeyHeldLongGivesAsManyAsFit) {
  ConsoleKeyReader reader;
  EXPECT_EQ(BytesOf(BytesOfConsoleKey(reader, Down('9', u'9', 1000))),
            std::string(ConsoleKeyBytesLongest, '9'));
  // Each letter takes two bytes, so 32 of the 1000 fill the 64 exactly.
  EXPECT_EQ(BytesOf(BytesOfConsoleKey(reader, Down(KeyA, u'ф', 1000))).size(),
            ConsoleKeyBytesLongest);
}

// The bytes, through the key decoder, are the line editor's keys.
TEST(ConsoleKeysTest, TheDecoderMakesTheLineEditorsKeysOfThem) {
  const ConsoleKeyEvent typed[] = {
      Down('1', u'1'),    Up('1', u'1'),       Down(Numpad5, u'5'), Down(Decimal, u','),
      Down(0xBD, u'-'),   Down(KeyA, u'Ж'),    Down(Back, u'\b'),   Down(ArrowUp, 0),
      Down(Escape, 0x1B), Down(Return, u'\r'), Up(Menu, u'б'),
  };
  // Nine keys from eleven records: the release of 1 and the cursor key give no bytes. The Cyrillic
  // letters come out as their CP866 codes.
  const std::vector<int> expected = {'1',          '5',       '.',      '-', 0x86,
                                     KeyBackspace, KeyEscape, KeyEnter, 0xA1};
  ConsoleKeyReader reader;
  KeyDecoder decoder;
  std::vector<int> keys;
  for (const ConsoleKeyEvent& key : typed) {
    const ConsoleKeyBytes bytes = BytesOfConsoleKey(reader, key);
    size_t pos = 0;
    // A negative code ends the record's bytes; pos starts again with each record, while the
    // decoder lives through them all.
    for (int code; (code = DecodeNextKey(decoder, bytes.bytes, pos, bytes.length)) >= 0;)
      keys.push_back(code);
  }
  EXPECT_EQ(keys, expected);
}

}  // namespace
