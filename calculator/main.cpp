// accrue: repeated interest accrual on an 80 x 25 colour text screen.
#include <cstdio>

#include "calculator/batch.h"
#include "calculator/command_line.h"
#include "calculator/program.h"
#include "messages/language.h"

#ifdef _WIN32
#include "messages/windows_streams.h"
#else
#include "messages/message_charset.h"
#endif

int main(int argc, char* argv[]) {
  ChooseMessageLanguage();
#ifndef _WIN32
  PrepareMessageCharset();
#endif
  const CommandLine line = ReadCommandLine(argc, argv);
#ifdef _WIN32
  // Without the screen, the streams as on Linux; the console's back end
  // takes the console itself.
  if (line.request != Request::RunOnTerminal) PrepareStandardStreams();
#endif
  if (line.request == Request::RunBatch) {
    SetUpExtendedArithmetic();
    HoldEndingSignalsOverWrites();
    return RunBatch(stdin, stdout, stderr);
  }
  if (line.request != Request::RunOnTerminal) return AnswerCommandLine(line, stdout, stderr);
  PrepareRun();
  PlayProgram();
}
