#include "calculator/opening.h"

#include "credit/credit_box.h"
#include "effects/colours.h"
#include "effects/painting.h"
#include "screen/console.h"
#include "screen/cp866.h"

namespace {

constexpr auto Title = Cp866(" ВЫЧИСЛЕНИЕ РЕЗУЛЬТАТОВ МНОГОКРАТНОЙ НАКРУТКИ ПРОЦЕНТОВ ");
constexpr auto ExitHint = Cp866(" Для выхода из программы задайте нулевую исходную величину ");

constexpr auto PanelExample = Cp866("Пример:");
constexpr auto PanelFrom = Cp866("С 10 рублей");  // exactly the panel's width
constexpr auto PanelRateLines = Cp866("при ставке");
constexpr auto PanelRate = Cp866("0.5% в год");
constexpr auto PanelYears = Cp866("за 100 лет");
constexpr auto PanelGives = Cp866("получим");
constexpr auto PanelResult = Cp866("16.47 руб.");

constexpr uint8_t WorkingAreaAttr = 0x07;  // light grey on black

// The screen's regions, screen coordinates. The working area opens black
// between the border rows, the dialogue's window inside it (InputWindow);
// the title and the exit hint are centred on the border rows over the
// working area's columns; the credit box opens at its corner, the example
// panel stands at the right.
constexpr Rect WorkingArea = {2, 2, 68, 24};
constexpr Rect BorderRows = {WorkingArea.left, 1, WorkingArea.right, ScreenRows};
constexpr int CreditBoxLeft = 68, CreditBoxTop = 19;
constexpr Rect ExamplePanel = {70, 8, 80, 18};

// The black working area opens one row at a time from the top, pushing
// the emblem down and out.
void OpenWorkingArea() {
  SetWindow(WorkingArea);
  CurrentAttr = WorkingAreaAttr;
  MoveCursor(1, 1);
  for (LoopCounter = WorkingArea.top; LoopCounter <= WorkingArea.bottom; ++LoopCounter) {
    Pause(32);
    InsertLine();
  }
}

void WriteExamplePanel() {
  SetWindow(ExamplePanel);
  MoveCursor(1, 1);
  PickBrightAttr();
  WriteText(PanelExample);
  EndLine();
  WriteText(PanelFrom);
  EndWrite();  // the text fills the row; the wrap starts the next one
  for (std::string_view line : {PanelRateLines.view(), PanelRate.view(), PanelYears.view(),
                                PanelGives.view(), PanelResult.view()}) {
    WriteText(line);
    EndLine();
  }
}

}  // namespace

void OpenScreen() {
  HideCursor();
  PickLegibleAttr();
  FillBackdrop();
  PickLegibleAttr();
  DrawEmblem();
  Pause(256);
  OpenWorkingArea();
  ResetWindowToScreen();
  Pause(256);
  MoveCursor(CreditBoxLeft, CreditBoxTop);
  ShowCreditBox();
  Pause(256);
  SetWindow(BorderRows);
  PickLegibleAttr();
  WriteCentred(1, Title);
  Pause(256);
  PickLegibleAttr();
  WriteCentred(ScreenRows, ExitHint);
  Pause(256);
  WriteExamplePanel();
}
