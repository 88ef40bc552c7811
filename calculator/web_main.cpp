// accrue in a web browser: the program as it runs on a terminal. A page
// has no command line, so neither the usage nor the batch mode is here.
#include "calculator/program.h"

int main() {
  PrepareRun();
  PlayProgram();
}
