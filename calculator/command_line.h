// The program's command line. With no arguments the calculator runs on the
// terminal; --help and --version are answered on standard output, anything
// else is refused on standard error. Answering touches no terminal.
#pragma once

#include <cstdio>
#include <string_view>

// The exit code of a command line that is refused.
inline constexpr int MisuseExitCode = 2;

// What a command line asks for.
enum class Request {
  RunOnTerminal,  // no arguments: the calculator itself
  ShowHelp,       // --help
  ShowVersion,    // --version
  RunBatch,       // --batch: answers from standard input, results to standard output
  Refuse,         // anything else
};

// A command line as read: its request and, for a refused one, the first
// argument that is not taken and whether it was taken for an option.
struct CommandLine {
  Request request;
  const char* refused;  // nullptr unless the request is Refuse
  bool unknownOption;   // refused is in the place of an option and looks like one
};

// Writes text as it stands but for the C0 and C1 controls (raw or in
// UTF-8), DEL, the invisible format characters (Unicode's category Cf, the
// bidirectional controls among them) and the line and paragraph
// separators, each shown as one '?', and every byte that is not part of
// well-formed UTF-8, each shown as '?': text from outside, written back in
// a message, cannot send the terminal a control sequence, reorder the
// message, hide a part of it or leave it in half a character.
void WriteWithoutControls(std::string_view text, FILE* to);

// Reads the arguments of main (argv[0] is the program's name).
CommandLine ReadCommandLine(int argc, const char* const argv[]);

// Answers a request: the usage or the version line to out, a refusal and a
// pointer to --help to err, each in MessageLanguage (messages/language.h);
// nothing for RunOnTerminal and RunBatch, which the caller runs.
// Returns the exit code: 0, MisuseExitCode, or 1 if out could not be written.
int AnswerCommandLine(const CommandLine& line, FILE* out, FILE* err);
