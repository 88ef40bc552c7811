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

// The black working area opens one row at a time from the top, pushing
// the emblem down and out.
void OpenWorkingArea() {
  SetWindow(2, 2, 68, 24);
  CurrentAttr = WorkingAreaAttr;
  MoveCursor(1, 1);
  for (LoopCounter = 2; LoopCounter <= 24; ++LoopCounter) {
    Pause(32);
    InsertLine();
  }
}

void WriteExamplePanel() {
  SetWindow(70, 8, 80, 18);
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
  MoveCursor(68, 19);
  ShowCreditBox();
  Pause(256);
  SetWindow(2, 1, 68, 25);
  PickLegibleAttr();
  WriteCentred(1, Title);
  Pause(256);
  PickLegibleAttr();
  WriteCentred(25, ExitHint);
  Pause(256);
  WriteExamplePanel();
}
