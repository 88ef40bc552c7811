// The credit box: a small black-on-light-grey box with a shadow whose text is
// held scrambled and unscrambled each time the box is drawn.
#pragma once

#include <cstdint>
#include <string_view>

// A text of at most 255 code-page-866 characters with its length.
struct ShortString {
  uint8_t length;
  uint8_t text[255];
};

inline std::string_view ViewOf(const ShortString& s) {
  return {reinterpret_cast<const char*>(s.text), s.length};
}

// The key of the scrambled form.
inline constexpr uint8_t ScrambleKey = 0x5A;

// The box's 26-character text in scrambled form. A text P of length L is
// stored as S, alternating from P's back and front (positions from 1):
//   S[2k + 1] = P[L - k] XOR ((4 * ScrambleKey) mod 256), k = 0, 1, ...
//   S[2k]     = P[k] XOR ScrambleKey,                      k = 1, 2, ...
extern const ShortString CreditText;

// destination receives the plain text of the scrambled source, of the same
// length.
void Unscramble(ShortString& destination, const ShortString& source);

// Opens a 9 x 5 box with its top-left corner at the cursor (taken in screen
// coordinates), gives it a shadow and writes the credit text over its rows 2
// to 4. The window is the whole screen afterwards.
void ShowCreditBox();
