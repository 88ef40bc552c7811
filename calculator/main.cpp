// accrue: repeated interest accrual on an 80 x 25 colour text screen.
#include "calculator/program.h"

int main() {
  PrepareRun();
  PlayProgram();
}
