// The key decoder and the line editor on any bytes typed. The first bytes
// set up the screen: a window (ignored when invalid), the cursor in it, the
// attribute, and whether the break key is pressed once the typing is used
// up; the rest is what the terminal sends.
//
// Rules:
// - The decoder hands over only printable codes (32 to 126 and 128 to 255),
//   Enter, Backspace, Esc and the break key, at most two keys a byte. Once
//   a lone Esc's wait has run out, Enter and then a printable key are read
//   as themselves, whatever came before.
// - Every line handed over holds at most 126 characters of codes 32 to 255,
//   followed by carriage return and line feed, and is read from its start.
// - The cursor stays inside the window, and no cell outside the window
//   changes, neither by the echo nor by the break's ^C.
// - The break key, pressed or typed, ends the program with exit code 255.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_check.h"
#include "screen/backend.h"
#include "screen/console.h"
#include "screen/headless/headless.h"
#include "screen/keys.h"

namespace {

constexpr int MaxLines = 1000;

bool IsHandedOverKey(int key) {
  return (key >= 32 && key <= 126) || (key >= 128 && key <= 255) || key == KeyEnter ||
         key == KeyBackspace || key == KeyEscape || key == KeyBreak;
}

// Checks the decoder's rules on the bytes; true when they hold the break key.
bool CheckDecoder(const std::string& bytes) {
  KeyDecoder decoder;
  bool pressedBreak = false;
  for (char byte : bytes) {
    const int key = DecodeKeyByte(decoder, static_cast<uint8_t>(byte));
    FUZZ_CHECK(key == -1 || IsHandedOverKey(key));
    const int held = DecodeHeldKey(decoder);
    FUZZ_CHECK(held == -1 || (key != -1 && IsHandedOverKey(held)));
    FUZZ_CHECK(DecodeHeldKey(decoder) == -1);
    pressedBreak |= key == KeyBreak || held == KeyBreak;
  }
  if (DecoderWaiting(decoder)) {
    const int key = DecodeKeyTimeout(decoder);
    FUZZ_CHECK(key == -1 || key == KeyEscape);
  }
  FUZZ_CHECK(!DecoderWaiting(decoder));
  FUZZ_CHECK(DecodeKeyByte(decoder, '\r') == KeyEnter);
  FUZZ_CHECK(DecodeHeldKey(decoder) == -1);
  FUZZ_CHECK(DecodeKeyByte(decoder, 'A') == 'A');
  return pressedBreak;
}

// column and row 0-based, as the cursor is kept.
bool InsideWindow(int column, int row) {
  return column + 1 >= WindowLeft() && column + 1 <= WindowRight() && row + 1 >= WindowTop() &&
         row + 1 <= WindowBottom();
}

void CheckScreen(const uint8_t (&before)[ScreenBytes]) {
  FUZZ_CHECK(InsideWindow(CursorColumn, CursorRow));
  for (int cell = 0; cell < ScreenColumns * ScreenRows; ++cell) {
    if (InsideWindow(cell % ScreenColumns, cell / ScreenColumns)) continue;
    FUZZ_CHECK(std::memcmp(&VideoMemory[cell * 2], &before[cell * 2], 2) == 0);
  }
}

void CheckLine() {
  FUZZ_CHECK(InputLength >= 2 && InputLength <= InputLineLimit + 2);
  FUZZ_CHECK(InputText[InputLength - 2] == 13 && InputText[InputLength - 1] == 10);
  for (int i = 0; i < InputLength - 2; ++i) FUZZ_CHECK(InputText[i] >= 32);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const int x1 = input.ConsumeIntegralInRange(0, 81);
  const int y1 = input.ConsumeIntegralInRange(0, 26);
  const int x2 = input.ConsumeIntegralInRange(0, 81);
  const int y2 = input.ConsumeIntegralInRange(0, 26);
  const int cursorX = input.ConsumeIntegralInRange(0, 81);
  const int cursorY = input.ConsumeIntegralInRange(0, 26);
  const uint8_t attr = input.ConsumeIntegral<uint8_t>();
  const bool breakAtEnd = input.ConsumeBool();
  const std::string typed = input.ConsumeRemainingBytesAsString();

  const bool typedBreak = CheckDecoder(typed);

  HeadlessStart();
  // Something to see outside the window.
  for (int i = 0; i < ScreenBytes; ++i) VideoMemory[i] = static_cast<uint8_t>(i * 7 + 1);
  SetWindow(x1, y1, x2, y2);
  MoveCursor(cursorX, cursorY);
  CurrentAttr = attr;
  uint8_t before[ScreenBytes];
  std::memcpy(before, VideoMemory, sizeof before);

  HeadlessType(typed);
  if (breakAtEnd) HeadlessBreakAtScriptEnd();
  const int code = HeadlessRun([&] {
    for (int line = 0; line < MaxLines; ++line) {
      ReadConsoleLine();
      CheckLine();
      CheckScreen(before);
    }
  });
  if (code == HeadlessWaiting) FUZZ_CHECK(!breakAtEnd && !typedBreak);
  if (code >= 0) FUZZ_CHECK((breakAtEnd || typedBreak) && code == 255);
  CheckScreen(before);
  return 0;
}
