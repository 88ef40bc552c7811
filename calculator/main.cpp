// accrue: repeated interest accrual on an 80 x 25 colour text screen.
#include <cstdio>

#include "calculator/batch.h"
#include "calculator/command_line.h"
#include "calculator/program.h"

int main(int argc, char* argv[]) {
  const CommandLine line = ReadCommandLine(argc, argv);
  if (line.request == Request::RunBatch) {
    SetUpExtendedArithmetic();
    return RunBatch(stdin, stdout, stderr);
  }
  if (line.request != Request::RunOnTerminal) return AnswerCommandLine(line, stdout, stderr);
  PrepareRun();
  PlayProgram();
}
