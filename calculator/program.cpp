#include "calculator/program.h"

#include <fenv.h>
#include <fpu_control.h>

#include <ctime>

#include "calculator/dialogue.h"
#include "calculator/opening.h"
#include "effects/random.h"
#include "screen/console.h"

// Overflow is caught by the accrual itself, which alone can produce it.
void SetUpExtendedArithmetic() {
  fpu_control_t control;
  _FPU_GETCW(control);
  control = (control & ~_FPU_EXTENDED) | _FPU_EXTENDED;
  _FPU_SETCW(control);
  fesetround(FE_TONEAREST);
}

namespace {

void SeedRandomFromClock() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  SeedRandomFromTime(local.tm_hour, local.tm_min, local.tm_sec,
                     static_cast<int>(now.tv_nsec / 10000000));
}

}  // namespace

void PrepareRun() {
  SetUpExtendedArithmetic();
  StartConsole();
  SeedRandomFromClock();
}

void PlayProgram() {
  SetTextMode80x25();
  OpenScreen();
  SetWindow(3, 2, 67, 24);
  Pause(256);
  MoveCursor(1, 1);
  ShowCursor();
  RunDialogue();
}
