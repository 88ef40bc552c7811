// The calculator without a screen, for scripts: answers read from a stream,
// one result a line written to another.
#pragma once

#include <cstdio>

// Reads amount, rate and count, over and over, after one byte-order mark
// at the very start where there is one, token by token as the dialogue
// reads them (blanks and line ends skipped between tokens, the same
// cuts at 64 and 32 characters, the same conversions; the rest of a token
// past its cut is dropped, as the dialogue drops the rest of the line), and
// writes each accrual's result as the result line shows it after its label,
// leading blanks left out, one a line, to out: whole lines only, straight
// to its file descriptor, each write at most what a pipe takes at once, to a
// terminal each line as it comes; the run stops at the first write that
// fails, and a regular file that took a part of it is cut back to its last
// whole line. Returns the exit code: 0 at a zero amount or at the end of input
// before an amount; 1 for a rejected token, the end of input within a
// triple or output that could not be written, each said on err after the
// results in MessageLanguage (messages/language.h); 205 for an overflow, with
// the run-time error's text on err.
int RunBatch(FILE* in, FILE* out, FILE* err);

// SIGTERM, SIGINT, SIGHUP and SIGQUIT end the program by their default
// action, but one that comes while results are being written to a file or
// a terminal waits until that write is done, so that the results end in a
// whole line; a second one ends it at once. A pipe takes each write of
// results whole or not at all: there one ends the program at once, even
// while a write waits for a reader that has stopped reading. A signal
// ignored when the program started stays ignored. SIGXFSZ is ignored, so
// that a write past the file-size limit fails as one to a full disk does.
// On Windows the same for the console's Ctrl-C and Ctrl-Break, its window
// closed, a logoff and a shutdown, which end the program with Windows' own
// code for them (0xC000013A), the standard streams given back
// (messages/windows_streams.h); a Ctrl-C ignored by whoever started the
// program stays ignored.
void HoldEndingSignalsOverWrites();
