// The answers' tokens, read alike from the typed line (the dialogue) and
// from an input stream (the batch mode): every character of code 32 or
// less skipped, line ends included, then the run of characters above 32
// that follows, cut at a limit. The characters come from a source, a type
// with int Peek(), the next character (0 to 255) or EOF at the end of the
// input, and void Consume(), which passes it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

#include "calculator/reading.h"

// Whether a character read belongs to a token.
inline bool IsTokenCharacter(int next) {
  return next != EOF && next > 32;
}

// Skips every character of code 32 or less; false at the end of the input.
template <typename Source>
bool SkipToToken(Source& source) {
  while (source.Peek() != EOF && !IsTokenCharacter(source.Peek())) source.Consume();
  return source.Peek() != EOF;
}

// Takes the run of token characters that stands next, cut at limit; what
// ends or cuts it stays unconsumed.
template <typename Source>
std::string_view TakeTokenRun(Source& source, char (&token)[ExtendedTokenLimit], int limit) {
  int length = 0;
  while (length < limit && IsTokenCharacter(source.Peek())) {
    token[length++] = static_cast<char>(source.Peek());
    source.Consume();
  }
  return {token, static_cast<size_t>(length)};
}
