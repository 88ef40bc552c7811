/*
 * Checks, with tables of byte strings and expected results, how terminal input becomes keys and
 * how a terminal's own answers are cut out of that input. The first two tests drive a KeyDecoder,
 * whose state carries an unfinished sequence or character from one call to the next. The last two
 * call TakePositionAnswer and TakeStringAnswer, which take no decoder and edit a byte buffer in
 * place. Decode plays the reading loop for the first test, with the Wait marker as a read that ran
 * out of time.
 */
#include "screen/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/backend.h"

namespace {

// Between two reads, the reader's wait for more bytes ran out.
const std::string Wait = "<wait>";

// An entry of reads equal to Wait stands for time passing, not for bytes. An empty keys list means
// that the input must be swallowed without giving a key.
struct KeyCase {
  const char* name;
  std::vector<std::string> reads;  // the bytes of each read, in order
  std::vector<int> keys;
};

// Decodes as the terminal's reader does: each read's bytes in turn, each
// byte's key and the key it holds, and a timeout where the reader waited in
// vain while the decoder was waiting.
std::vector<int> Decode(const std::vector<std::string>& reads) {
  // One decoder serves the whole case, so that a read can finish what the last one began: "\xD0"
  // and then "\x9F" give the single key 0x8F.
  KeyDecoder decoder;
  std::vector<int> keys;
  for (const std::string& read : reads) {
    // The marker is told by its text, so a case cannot feed those same characters as a read.
    if (read == Wait) {
      // After "\x1B[" the wait passes without effect and later bytes still finish the sequence.
      // After a lone "\x1B" it yields KeyEscape, and a late "[A" is then typed as two keys.
      if (DecoderWaiting(decoder)) {
        int key = DecodeKeyTimeout(decoder);
        if (key >= 0) keys.push_back(key);
      }
      continue;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(read.data());
    // Kept across the calls, so that the next one goes on where the last stopped.
    size_t pos = 0;
    // Runs until a negative result, not once per byte, since one byte can give two keys: in
    // "\x1Bxy" the Esc is settled only when x arrives, which gives KeyEscape and then 'x'.
    for (int key; (key = DecodeNextKey(decoder, bytes, pos, read.size())) >= 0;)
      keys.push_back(key);
  }
  return keys;
}

// A sequence's introducer and n parameter bytes.
std::string LongSequence(int n) {
  // The introducer does not count towards the limit: with LongestSequence + 1 digits and an "A",
  // the digits up to the limit are dropped and the last one is typed, hence the keys '1' and 'A'.
  return "\x1B[" + std::string(static_cast<size_t>(n), '1');
}

// Keys above 0x7F are code page 866 codes, such as 0x8F for П. A hex escape takes in every hex
// digit after it, so "\x03" followed by b is written as two literals; joined, they would name one
// character, 0x3B. A string holding a zero byte needs its length given, as the control codes' 6,
// or it would end at the zero.
const KeyCase KeyCases[] = {
    {"printable ASCII", {"az AZ09~!"}, {'a', 'z', ' ', 'A', 'Z', '0', '9', '~', '!'}},
    {"Cyrillic", {"Пр"}, {0x8F, 0xE0}},
    {"Yo and the numero sign", {"Ёё№"}, {0xF0, 0xF1, 0xFC}},
    {"no-break space", {"\xC2\xA0"}, {0xFF}},
    {"character the code page lacks", {"a€b"}, {'a', 'b'}},
    {"character split across reads", {"\xD0", "\x9F"}, {0x8F}},
    {"Backspace both ways", {"\x7F\x08"}, {KeyBackspace, KeyBackspace}},
    {"carriage returns", {"\r\r"}, {KeyEnter, KeyEnter}},
    {"line feeds", {"\n\n"}, {KeyEnter, KeyEnter}},
    {"LF CR is two", {"\n\r"}, {KeyEnter, KeyEnter}},
    {"CR LF is one", {"1\r\n2\r\n"}, {'1', KeyEnter, '2', KeyEnter}},
    {"CR LF split across reads", {"\r", "\n"}, {KeyEnter}},
    {"pasted lines", {"10\r0.5\r"}, {'1', '0', KeyEnter, '0', '.', '5', KeyEnter}},
    {"other control codes", {std::string("\t\x01\x1A\x00\x1C\x1F", 6)}, {}},
    {"Ctrl-C is the break key",
     {"a\x03"
      "b"},
     {'a', KeyBreak, 'b'}},
    {"Ctrl-C breaks off a sequence", {"\x1B[1\x03"}, {KeyBreak}},
    {"arrow keys", {"a\x1B[A\x1B[B\x1B[C\x1B[Db"}, {'a', 'b'}},
    {"application arrow keys and F1", {"\x1BOA\x1BOD\x1BOPx"}, {'x'}},
    {"F5 and Ctrl+Right", {"\x1B[15~\x1B[1;5C"}, {}},
    {"F1 and F5 of the Linux console", {"\x1B[[A\x1B[[Eq"}, {'q'}},
    {"lone Esc", {"\x1B", Wait}, {KeyEscape}},
    {"Esc then a sequence's rest in time", {"\x1B", "[", "A"}, {}},
    {"Esc then its rest too late", {"\x1B", Wait, "[A"}, {KeyEscape, '[', 'A'}},
    {"sequence finished however late", {"\x1B[", Wait, "1", Wait, "5", Wait, "~x"}, {'x'}},
    {"application key finished late", {"\x1BO", Wait, "Ax"}, {'x'}},
    {"Linux console key finished late", {"\x1B[[", Wait, "Ax"}, {'x'}},
    {"sequence broken off by a control", {"\x1B[1\r"}, {KeyEnter}},
    {"sequence of the longest length", {LongSequence(LongestSequence) + "A"}, {}},
    {"sequence too long: the rest typed", {LongSequence(LongestSequence + 1) + "A"}, {'1', 'A'}},
    {"Esc and a digit in one read",
     {"12\x1B"
      "5\r"},
     {'1', '2', KeyEscape, '5', KeyEnter}},
    {"Esc and letters", {"\x1Bxy"}, {KeyEscape, 'x', 'y'}},
    {"Esc and a Cyrillic letter", {"\x1BПр"}, {KeyEscape, 0x8F, 0xE0}},
    {"Esc and Enter", {"\x1B\r\n"}, {KeyEscape, KeyEnter}},
    {"Esc and Backspace", {"\x1B\x7F"}, {KeyEscape, KeyBackspace}},
    {"Esc and Ctrl-C", {"\x1B\x03"}, {KeyEscape, KeyBreak}},
    {"Esc and a control code", {"\x1B\t"}, {KeyEscape}},
    {"Esc Esc is two", {"\x1B\x1B", Wait}, {KeyEscape, KeyEscape}},
    {"Esc and an arrow", {"\x1B\x1B[Aq"}, {KeyEscape, 'q'}},
    {"lead byte before ASCII", {"\xD0z"}, {'z'}},
    {"lead byte before a character", {"\xD0\xD0\x9F"}, {0x8F}},
    {"lead byte before Esc", {"\xD0\x1B", Wait}, {KeyEscape}},
    {"stray continuation bytes", {"\x9F\xBFz"}, {'z'}},
    {"overlong slash", {"\xC0\xAF\xE0\x80\xAF"}, {}},
    {"surrogate", {"\xED\xA0\x80"}, {}},
    {"overlong Cyrillic letter", {"\xE0\x90\x90"}, {}},
    {"overlong Cyrillic letter across reads", {"\xE0", "\x90", "\x90z"}, {'z'}},
    {"past U+10FFFF", {"\xF4\x90\x80\x80z"}, {'z'}},
    {"a character of four bytes", {"\xF0\x9F\x98\x80z"}, {'z'}},
    {"wrong second byte before a character", {"\xE0\x80\xD0\x9F"}, {0x8F}},
    {"unfinished character dropped at the wait", {"\xE2\x96", Wait, "z"}, {'z'}},
    {"answer string ended by ST", {"a\x1BP>|XTerm(379)\x1B\\b"}, {'a', 'b'}},
    {"answer string ended by BEL", {"\x1B]12;rgb:0000/0000/0000\x07z"}, {'z'}},
    {"answer string across reads", {"\x1BP1$r", Wait, "2 q", Wait, "\x1B\\x"}, {'x'}},
    {"Esc in an answer string, then nothing", {"\x1BPab\x1B", Wait, "x"}, {KeyEscape, 'x'}},
    {"answer string of the longest length",
     {"\x1B]" + std::string(LongestString, '1') + "\x07"},
     {}},
    {"answer string too long: the rest typed",
     {"\x1B]" + std::string(LongestString, '1') + "2\x07"},
     {'2'}},
    {"Esc in an answer string begins anew", {"\x1BPab\x1B[Ax"}, {'x'}},
    {"Ctrl-C breaks off an answer string", {"\x1B]12\x03"}, {KeyBreak}},
};

TEST(KeyDecoder, TurnsTerminalBytesIntoKeys) {
  // EXPECT_EQ lets the loop go on after a mismatch, so one run names every failing row.
  for (const KeyCase& c : KeyCases) EXPECT_EQ(Decode(c.reads), c.keys) << c.name;
}

// Only a lone Esc waits for the timeout: a sequence or a character begun
// waits for its end.
TEST(KeyDecoder, WaitsOnlyAfterALoneEsc) {
  struct {
    const char* bytes;
    bool waiting;
  } cases[] = {
      {"a", false},      {"\x1B", true},       {"\x1B[", false},   {"\x1B[15", false},
      {"\x1B[A", false}, {"\x1BO", false},     {"\x1B[[", false},  {"\xD0", false},
      {"\x1Bx", false},  {"a\x1B", true},      {"\x1B\x1B", true}, {"\r", false},
      {"\x1BPa", false}, {"\x1BPa\x1B", true},
  };
  for (const auto& c : cases) {
    // A fresh decoder for each row, since many rows end in the middle of a sequence.
    KeyDecoder decoder;
    // The keys returned are ignored, as only the state after the last byte matters here. The walk
    // ends at the zero byte, so a row cannot contain one.
    for (const char* p = c.bytes; *p; ++p) DecodeKeyByte(decoder, static_cast<uint8_t>(*p));
    EXPECT_EQ(DecoderWaiting(decoder), c.waiting) << c.bytes;
  }
}

// The width check's answers (CSI row ; column R) are picked out of the
// bytes typed while they come; the keys around them stay for the decoder.
TEST(PositionAnswer, TakesTheFirstWholeAnswerAndLeavesTheKeys) {
  struct {
    const char* name;
    std::string bytes;
    size_t pos;  // the bytes before it are decoded already
    // 0 where no whole answer is found.
    int column;
    // Counted from the buffer's start, so bytes before pos belong to it too: with pos 6 the first
    // answer, six bytes long, stays and the second gives column 3.
    std::string left;
  } cases[] = {
      {"answer alone", "\x1B[12;34R", 0, 34, ""},
      {"keys around it", "a\x1B[A\x1B[1;2Rb", 0, 2, "a\x1B[Ab"},
      {"Cyrillic around it", "П\x1B[2;9Rр", 0, 9, "Пр"},
      {"the first of two", "\x1B[1;2R\x1B[1;3R", 0, 2, "\x1B[1;3R"},
      {"only from pos on", "\x1B[1;2R\x1B[1;3R", 6, 3, "\x1B[1;2R"},
      {"after an Esc", "\x1B\x1B[3;4R", 0, 4, "\x1B"},
      {"keys only", "ab\x1B[A\x1B[15~", 0, 0, "ab\x1B[A\x1B[15~"},
      {"a lone Esc at the end", "ab\x1B", 0, 0, "ab\x1B"},
      {"begun at the end", "x\x1B[1;", 0, 0, "x\x1B[1;"},
      {"begun at the end after a key sequence", "\x1B[A\x1B[24", 0, 0, "\x1B[A\x1B[24"},
      {"no row and column", "\x1B[5R\x1B[1;7R", 0, 7, "\x1B[5R"},
      {"broken by a letter", "\x1B[1;x2R", 0, 0, "\x1B[1;x2R"},
      {"number too long", "\x1B[1;123456R", 0, 0, "\x1B[1;123456R"},
      {"the longest number", "\x1B[1;99999R", 0, 99999, ""},
  };
  for (const auto& c : cases) {
    // A copy, because the call changes the bytes and the table is const.
    std::string bytes = c.bytes;
    // The call shortens this, not the string: "a\x1B[A\x1B[1;2Rb" goes in with 11 bytes and comes
    // out with 5.
    size_t length = bytes.size();
    const int column = TakePositionAnswer(reinterpret_cast<uint8_t*>(bytes.data()), c.pos, length);
    EXPECT_EQ(column, c.column) << c.name;
    // What lies past the new length is left over and not compared.
    EXPECT_EQ(bytes.substr(0, length), c.left) << c.name;
  }
}

// The start's other answers (DCS and OSC strings) are picked out the same
// way, the introducer's letter and the text between given.
TEST(StringAnswer, TakesTheFirstWholeStringAndLeavesTheKeys) {
  struct {
    const char* name;
    std::string bytes;
    // Holds the introducer's letter but not the ending BEL or ST; empty where no whole string is
    // found, and the bytes must then stay as they were.
    std::string text;
    std::string left;
  } cases[] = {
      {"DCS ended by ST", "\x1BP>|XTerm(379)\x1B\\", "P>|XTerm(379)", ""},
      {"OSC ended by BEL",
       "a\x1B]12;rgb:0/0/0\x07"
       "b",
       "]12;rgb:0/0/0", "ab"},
      {"the first of two, after a position answer", "\x1B[1;2R\x1BP1$r2 q\x1B\\\x1BPx\x07",
       "P1$r2 q", "\x1B[1;2R\x1BPx\x07"},
      {"begun at the end", "\x1BP1$r2 q", "", "\x1BP1$r2 q"},
      {"its Esc at the end", "\x1BP1$r2 q\x1B", "", "\x1BP1$r2 q\x1B"},
      {"broken by a control", "\x1B]12\r\x1B]13\x07", "]13", "\x1B]12\r"},
      {"the first and the last printable byte", "\x1BP !~\x1B\\", "P !~", ""},
      {"too long", "\x1B]" + std::string(LongestString + 1, '1') + "\x07", "",
       "\x1B]" + std::string(LongestString + 1, '1') + "\x07"},
      {"keys only", "ab\x1B[A\x1BP", "", "ab\x1B[A\x1BP"},
  };
  for (const auto& c : cases) {
    std::string bytes = c.bytes;
    size_t length = bytes.size();
    char text[80];
    const size_t copied =
        TakeStringAnswer(reinterpret_cast<uint8_t*>(bytes.data()), 0, length, text, sizeof text);
    // Built from the count, so the test does not depend on a terminating zero in text.
    EXPECT_EQ(std::string(text, copied), c.text) << c.name;
    EXPECT_EQ(bytes.substr(0, length), c.left) << c.name;
  }
}

}  // namespace
