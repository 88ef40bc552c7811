// accrue in a web browser: the program as it runs on a terminal. A page
// has no command line, so neither the usage nor the batch mode is here.
#include <emscripten.h>

#include "calculator/program.h"

namespace {

// The page's screen reader reads the dialogue out of the input window; it
// is told where that stands, as SetWindow takes it, before anything is
// drawn: Module.onInputWindow({left, top, right, bottom}), where the page
// has it.
EM_JS(void, TellPageInputWindow, (int left, int top, int right, int bottom), {
  if (Module.onInputWindow) Module.onInputWindow({left, top, right, bottom});
});

}  // namespace

int main() {
  TellPageInputWindow(InputWindow.left, InputWindow.top, InputWindow.right, InputWindow.bottom);
  PrepareRun();
  PlayProgram();
}
