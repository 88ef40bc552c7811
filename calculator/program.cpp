#include "calculator/program.h"

#include <ctime>

#include "calculator/dialogue.h"
#include "calculator/opening.h"
#include "effects/random.h"
#include "number/arithmetic.h"
#include "screen/console.h"

#if !ACCRUE_SOFTWARE_ARITHMETIC
#include <fenv.h>
#include <fpu_control.h>
#endif

// Overflow is caught by the accrual itself, which alone can produce it. The
// software arithmetic has no unit to set up: it always rounds so.
void SetUpExtendedArithmetic() {
#if !ACCRUE_SOFTWARE_ARITHMETIC
  fpu_control_t control;
  _FPU_GETCW(control);
  control = (control & ~_FPU_EXTENDED) | _FPU_EXTENDED;
  _FPU_SETCW(control);
  fesetround(FE_TONEAREST);
#endif
}

namespace {

void SeedRandomFromClock() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  constexpr long NsPerHundredth = 10000000;
  SeedRandomFromTime(local.tm_hour, local.tm_min, local.tm_sec,
                     static_cast<int>(now.tv_nsec / NsPerHundredth));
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
  SetWindow(InputWindow);
  Pause(256);
  MoveCursor(1, 1);
  ShowCursor();
  RunDialogue();
}
