/*
 * Turns the stored credit bytes back into text and draws them in a shadowed box at the cursor.
 * ShowCreditBox unscrambles into a local buffer on each call, so no plain copy is kept between
 * calls.
 */
#include "credit/credit_box.h"

#include "effects/painting.h"
#include "screen/console.h"

const ShortString CreditText = {
    26,
    {0x46, 0xD7, 0xC1, 0xFA, 0xC6, 0xF5, 0x80, 0xF2, 0x8B, 0xBB, 0xCC, 0xFA, 0x48,
     0xF7, 0x89, 0xF4, 0x46, 0x7A, 0xCB, 0xF8, 0x48, 0x7A, 0x5E, 0x68, 0x5A, 0x6A},
};

namespace {

constexpr uint8_t BoxAttr = 0x70;  // black on light grey
constexpr uint8_t LineFeed = 10;

}  // namespace

void Unscramble(ShortString& destination, const ShortString& source) {
  const uint8_t backKey = static_cast<uint8_t>(4 * ScrambleKey);
  unsigned length = source.length;
  destination.length = source.length;
  // Positions counted from 1, as in the stored form.
  for (unsigned i = 1; i <= length; ++i) {
    // For length 3, positions 1, 2 and 3 land in text[2], text[0] and text[1]. Source and
    // destination must be different objects, since early writes reach bytes not yet read.
    if (i % 2 == 0)
      destination.text[i / 2 - 1] = source.text[i - 1] ^ ScrambleKey;
    else
      destination.text[length - i / 2 - 1] = source.text[i - 1] ^ backKey;
  }
}

void ShowCreditBox() {
  // Must precede the cursor reads, so that x and y count from the screen's corner.
  ResetWindowToScreen();
  int x = CursorX();
  int y = CursorY();
  SetWindow(x, y, x + 8, y + 4);
  CurrentAttr = BoxAttr;
  ClearWindow();
  DrawShadow();
  ShortString plain;
  Unscramble(plain, CreditText);
  WriteChar(LineFeed);
  WriteText(ViewOf(plain));
  EndWrite();
  ResetWindowToScreen();
}
