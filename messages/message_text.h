// How a message reaches its reader: every message the program writes
// outside its screen (the usage, the refusals, the batch mode's and the
// back ends' messages) passes here.
#pragma once

#include <cstdio>
#include <string_view>

// Writes a message, UTF-8 text, to a stream in one piece: to a Windows
// console as its characters (WriteConsoleW), whatever the console's code
// page, so that no character is split between writes; anywhere else as the
// bytes, through the stream.
void WriteMessageText(FILE* to, std::string_view text);

// The same for the text a printf format makes (at most 1024 bytes).
[[gnu::format(printf, 2, 3)]] void WriteMessageFormat(FILE* to, const char* format, ...);
