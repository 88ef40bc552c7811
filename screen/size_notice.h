// The notice a display too small for the 80 x 25 screen shows in its place,
// asking for more room, fitted to the display's size.
#pragma once

#include "screen/render.h"

// Appends the notice for a display of columns x rows cells: the longest of
// its forms that fits, wrapped at its spaces into lines joined by carriage
// return and line feed, the size asked for ("80 × 25") never broken across
// lines; in a display too small for any form, as much of the shortest as
// its width takes. UTF-8 text, in MessageLanguage (messages/language.h).
void AppendSizeNotice(Buffer& out, int columns, int rows);
