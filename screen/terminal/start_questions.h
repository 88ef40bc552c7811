// The terminal's start-up questions, asked at once: who it is, its
// cursor's style and colour, and whether it shows the glyphs one column
// wide.
#pragma once

#include "messages/language.h"
#include "screen/keys.h"
#include "screen/render.h"

// What the terminal answered to the start's questions.
struct StartAnswers {
  int columns[2] = {0, 0};  // the cursor's column after each probe group; 0 unanswered
  // The cursor's column after the identity questions, before the probe: 1
  // where the terminal took them without showing anything of them; 0
  // unanswered or not asked.
  int questionsColumn = 0;
  char version[LongestString + 1] = {};  // its name and version (XTVERSION); empty if none came
  int cursorStyle = -1;                  // its cursor's DECSCUSR style (DECRQSS); -1 if none came
  bool cursorColour = false;             // it told its cursor's colour (OSC 12)
  // The colour it told, as it told it (rgb:cccc/cccc/cccc), to give back at
  // the end; empty where none came or it was not one to send back.
  char ownCursorColour[CursorColourLongest + 1] = {};
};

// Asks the start's questions (the identity ones only where asked is true)
// and gathers the answers until the probe's last one, WidthAnswerMs, the
// break key, or a keyboard buffer full of typing. Keys typed meanwhile are
// kept.
StartAnswers AskTerminal(bool identity);
// The message for a terminal that the probe's answers show unable, or null
// where they show it able or did not come.
const Message* RefusalOf(const StartAnswers& answers);
