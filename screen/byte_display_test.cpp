#include "screen/byte_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "screen/backend.h"

// A byte back end of the tests' own: a clock that moves only when told, the
// bytes sent kept as text, and waits that follow a script.

namespace {

constexpr int64_t Ms = NsPerMs;

// What happens during one wait: after ns, something ends it. A wait with
// nothing left in the script lasts the whole time asked.
struct Step {
  int64_t ns;
  std::string typed;  // the bytes typed meanwhile
  bool pressBreak;    // the break key pressed
  bool roomAgain;     // the display grew large enough for the screen
  bool redraw;        // the display asked to be drawn anew
};

Step Woken(int64_t ns) {
  return {ns, "", false, false, false};
}
Step Typed(int64_t ns, std::string typed) {
  return {ns, std::move(typed), false, false, false};
}
Step BreakPressed(int64_t ns) {
  return {ns, "", true, false, false};
}
Step RedrawAsked() {
  return {0, "", false, false, true};
}
Step RoomAgain() {
  return {0, "", false, true, false};
}

int64_t Now;
std::string Sent;
std::deque<Step> Script;
std::vector<std::pair<int64_t, bool>> Waits;  // each wait: the time asked, keysToo
bool BreakKey;
bool RedrawPending;
bool TooSmallAtStart;  // what StartPicture finds
int TypedDropped;

struct OutOfScript : std::runtime_error {
  OutOfScript() : std::runtime_error("a wait without end that the script does not end") {}
};

void ResetByteDisplay() {
  Display.shown = RenderState{};
  Display.shown.caps.synchronized = false;  // no marks around the frames
  Display.frame.length = 0;
  Display.tooSmall = 0;
  Display.bellsPending = 0;
  Keyboard = KeyboardState{};
  Clock = PauseClock{};
  Now = 0;
  CountPausesFromNow();
  Sent.clear();
  Script.clear();
  Waits.clear();
  BreakKey = RedrawPending = TooSmallAtStart = false;
  TypedDropped = 0;
}

// Puts typed bytes where a back end puts them.
void PutTyped(const std::string& typed) {
  const std::span<uint8_t> room = KeyboardRoom();
  const size_t count = std::min(typed.size(), room.size());
  std::copy_n(typed.begin(), count, room.begin());
  Keyboard.length += count;
}

class ByteDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetByteDisplay(); }
};

}  // namespace

int64_t ReadDisplayClock() {
  return Now;
}

void SendToDisplay(const uint8_t* bytes, size_t length) {
  Sent.append(reinterpret_cast<const char*>(bytes), length);
}

void StartPicture(Buffer& out) {
  AppendBytes(out, "<new>");
  Display.tooSmall = TooSmallAtStart;
}

bool TakeRedrawRequests() {
  return std::exchange(RedrawPending, false);
}

bool WaitForInput(int64_t ns, bool keysToo) {
  Waits.emplace_back(ns, keysToo);
  if (Script.empty()) {
    if (ns < 0) throw OutOfScript{};
    Now += ns;
    return false;
  }
  const Step step = Script.front();
  Script.pop_front();
  Now += step.ns;
  PutTyped(step.typed);
  BreakKey |= step.pressBreak;
  RedrawPending |= step.redraw;
  if (step.roomAgain) Display.tooSmall = 0;
  return true;
}

bool BreakKeyPressed() {
  return BreakKey;
}

void DropTypedInput() {
  BreakKey = false;
  ++TypedDropped;
}

void BackendStart() {}
void BackendHandlePendingEvents() {}
void BackendShowProgress(int64_t, int64_t) {}
void BackendExit(int code) {
  throw code;
}

namespace {

// A pause counts from the last one's deadline, so the time spent drawing
// since then is part of it; where the drawing took the whole pause, the
// next counts from now. A wait that something ends early is taken up again
// for the rest.
TEST_F(ByteDisplayTest, PausesStepToTheirDeadlines) {
  struct {
    const char* name;
    int64_t drawNs;  // the time passed since the last wait
    unsigned ms;
    std::deque<Step> script;
    std::vector<int64_t> waits;
    int64_t pauseFrom;  // where the next one counts from
  } cases[] = {
      {"drawing first", 30 * Ms, 100, {}, {70 * Ms}, 100 * Ms},
      {"drawing took it all", 150 * Ms, 100, {}, {}, 250 * Ms},
      {"no drawing", 0, 50, {}, {50 * Ms}, 300 * Ms},
      {"woken early", 0, 100, {Woken(40 * Ms)}, {100 * Ms, 60 * Ms}, 400 * Ms},
      {"keys do not end it", 0, 100, {Typed(10 * Ms, "ab")}, {100 * Ms, 90 * Ms}, 500 * Ms},
      {"the break key ends it", 0, 100, {BreakPressed(10 * Ms)}, {100 * Ms}, 600 * Ms},
      {"the break not acted on ends the next", 0, 100, {}, {}, 700 * Ms},
  };
  for (auto& c : cases) {
    Now += c.drawNs;
    Script = c.script;
    Waits.clear();
    BackendPause(c.ms);
    std::vector<int64_t> waits;
    for (const auto& [ns, keysToo] : Waits) {
      waits.push_back(ns);
      EXPECT_FALSE(keysToo) << c.name;
    }
    EXPECT_EQ(waits, c.waits) << c.name;
    EXPECT_EQ(Clock.pauseFrom, c.pauseFrom) << c.name;
  }
}

// Keys are decoded from the bytes the waits bring; a lone Esc waits
// EscapeTimeoutMs for what may follow it; while the display is too small
// the keys typed stay unread; each key wait ends where the next pause
// counts from.
TEST_F(ByteDisplayTest, KeyWaitsDecodeTheBytesTheWaitsBring) {
  struct {
    const char* name;
    std::string typedBefore;
    bool tooSmall;
    std::deque<Step> script;
    std::vector<int> keys;
    std::vector<std::pair<int64_t, bool>> waits;
  } cases[] = {
      {"typed already", "ab", false, {}, {'a', 'b'}, {}},
      {"typed during the wait", "", false, {Typed(70 * Ms, "x")}, {'x'}, {{-1, true}}},
      {"lone Esc",
       "",
       false,
       {Typed(0, "\x1B")},
       {KeyEscape},
       {{-1, true}, {EscapeTimeoutMs * Ms, true}}},
      {"Esc and the rest of a sequence in time",
       "\x1B",
       false,
       {Typed(5 * Ms, "[A"), Typed(0, "q")},
       {'q'},
       {{EscapeTimeoutMs * Ms, true}, {-1, true}}},
      {"the break key", "", false, {BreakPressed(0)}, {KeyBreak}, {{-1, true}}},
      {"Ctrl-C typed", "a\x03", false, {}, {'a', KeyBreak}, {}},
      {"held while too small",
       "a",
       true,
       {RedrawAsked(), RoomAgain()},
       {'a'},
       {{-1, false}, {-1, false}}},
  };
  for (auto& c : cases) {
    ResetByteDisplay();
    Now = 1000 * Ms;
    PutTyped(c.typedBefore);
    Display.tooSmall = TooSmallAtStart = c.tooSmall;
    Script = c.script;
    std::vector<int> keys;
    for (size_t i = 0; i < c.keys.size(); ++i) keys.push_back(BackendReadKey());
    EXPECT_EQ(keys, c.keys) << c.name;
    EXPECT_EQ(Waits, c.waits) << c.name;
    EXPECT_EQ(Script.size(), 0u) << c.name;
    EXPECT_EQ(Clock.pauseFrom, Now) << c.name;
    EXPECT_EQ(BackendBreakPending(), c.keys.back() == KeyBreak) << c.name;
  }
}

// A title's reading comes once the computation has run a second: the share
// done in whole per cent, and the seconds left at the rate since the first
// report; the counts go past what 32 bits hold once taken 100 times.
TEST_F(ByteDisplayTest, ProgressReadingsTellTheShareDoneAndTheTimeLeft) {
  struct {
    int64_t done, count;
    int64_t afterNs;  // since the first report, at none done
    long percent, secondsLeft;
  } cases[] = {
      {50, 200, 1000 * Ms, 25, 3},
      {25000000, 30000000, 5000 * Ms, 83, 1},
      {1000000000, 2147483647, 2000 * Ms, 46, 2},
  };
  for (const auto& c : cases) {
    ProgressClock clock;
    ProgressReading reading{};
    Now = 0;
    EXPECT_FALSE(TakeProgressReading(clock, false, 0, c.count, reading)) << c.done;
    Now = 999 * Ms;
    EXPECT_FALSE(TakeProgressReading(clock, false, c.done, c.count, reading)) << c.done;
    Now = c.afterNs;
    ASSERT_TRUE(TakeProgressReading(clock, false, c.done, c.count, reading)) << c.done;
    EXPECT_EQ(reading.percent, c.percent) << c.done;
    EXPECT_EQ(reading.secondsLeft, c.secondsLeft) << c.done;
    EXPECT_FALSE(TakeProgressReading(clock, true, c.count, c.count, reading)) << c.done;
  }
}

// The clock starts over with each computation: a second one waits a second
// of its own before its first reading, and reckons the time left from its
// own rate, not from the first one's.
TEST_F(ByteDisplayTest, ASecondComputationHasAClockOfItsOwn) {
  ProgressClock clock;
  ProgressReading reading{};
  Now = 0;
  EXPECT_FALSE(TakeProgressReading(clock, false, 0, 100, reading));
  Now = 2000 * Ms;
  ASSERT_TRUE(TakeProgressReading(clock, false, 50, 100, reading));
  EXPECT_FALSE(TakeProgressReading(clock, true, 100, 100, reading));  // the first one ends
  Now = 10000 * Ms;
  EXPECT_FALSE(TakeProgressReading(clock, false, 40, 1000, reading));
  Now = 10999 * Ms;
  EXPECT_FALSE(TakeProgressReading(clock, false, 139, 1000, reading));
  Now = 11000 * Ms;
  ASSERT_TRUE(TakeProgressReading(clock, false, 140, 1000, reading));
  EXPECT_EQ(reading.percent, 14);
  EXPECT_EQ(reading.secondsLeft, 9);  // 860 steps at 100 a second
}

// Once a reading stands in the title, the next comes a quarter second after
// it at the soonest, however often the computation reports.
TEST_F(ByteDisplayTest, ReadingsComeAtMostEveryQuarterSecond) {
  ProgressClock clock;
  ProgressReading reading{};
  Now = 0;
  EXPECT_FALSE(TakeProgressReading(clock, false, 0, 1000, reading));
  Now = 1000 * Ms;
  ASSERT_TRUE(TakeProgressReading(clock, false, 100, 1000, reading));
  for (const int64_t after : {1 * Ms, 100 * Ms, 249 * Ms}) {
    Now = 1000 * Ms + after;
    EXPECT_FALSE(TakeProgressReading(clock, true, 101, 1000, reading)) << after;
  }
  Now = 1250 * Ms;
  ASSERT_TRUE(TakeProgressReading(clock, true, 125, 1000, reading));
  Now = 1499 * Ms;
  EXPECT_FALSE(TakeProgressReading(clock, true, 149, 1000, reading));
  // Without a reading standing (a stop took the title down), at once.
  EXPECT_TRUE(TakeProgressReading(clock, false, 149, 1000, reading));
}

// The title shows the progress once a reading is due, and takes it down at
// the end only where it stands.
TEST_F(ByteDisplayTest, TheProgressTitleIsShownOnceDueAndTakenDownAtTheEnd) {
  ProgressClock clock;
  ProgressReading reading{};
  Now = 0;
  EXPECT_EQ(StepProgressTitle(clock, false, 0, 100, reading), ProgressTitleStep::Keep);
  Now = 500 * Ms;
  EXPECT_EQ(StepProgressTitle(clock, false, 10, 100, reading), ProgressTitleStep::Keep);
  Now = 1500 * Ms;
  ASSERT_EQ(StepProgressTitle(clock, false, 30, 100, reading), ProgressTitleStep::Show);
  char text[ProgressTitleLongest];
  EXPECT_EQ(std::string(text, FormatProgressTitle(reading, text)), "accrue: 30 % \u00b7 4 s");
  EXPECT_EQ(StepProgressTitle(clock, true, 100, 100, reading), ProgressTitleStep::TakeDown);
  EXPECT_EQ(StepProgressTitle(clock, false, 100, 100, reading), ProgressTitleStep::Keep);
}

// Where the cursor goes at the end, as the bytes that put it there.
TEST_F(ByteDisplayTest, TheCursorGoesWhereTheShellIsToGoOn) {
  struct {
    bool pictureShown, tooSmall, atProgramCursor;
    int column, row;
    const char* bytes;
  } cases[] = {
      {false, false, true, 0, 24, ""},                   // nothing drawn: where it is
      {true, true, true, 0, 24, "\x1b[r\r\n"},           // after the notice
      {true, true, false, 7, 3, "\x1b[r\r\n"},           //
      {true, false, true, 0, 24, "\x1b[r\x1b[25;1H"},    // the normal end: its cursor
      {true, false, true, 5, 3, "\x1b[r\x1b[4;6H"},      //
      {true, false, false, 5, 3, "\x1b[r\x1b[25;1H\n"},  // any other: below the picture
  };
  for (const auto& c : cases) {
    Display.tooSmall = c.tooSmall;
    char bytes[EndingMoveLongest];
    const EndingPlace place = PlaceCursorAtEnd(c.pictureShown, c.atProgramCursor, c.column, c.row);
    EXPECT_EQ(std::string(bytes, MakeEndingMove(place, bytes)), c.bytes) << c.column << c.row;
  }
  Display.tooSmall = 0;
}

// While the display is too small the program holds still, whatever the
// pause asked: the time held is not program time, so the pause takes its
// whole time once there is room again.
TEST_F(ByteDisplayTest, TheTimeHeldWhileTooSmallIsNoPartOfAPause) {
  Display.tooSmall = 1;
  Script = {Woken(300 * Ms), RoomAgain()};
  BackendPause(100);
  EXPECT_EQ(ReadProgramTime(), 100 * Ms);
  const std::vector<std::pair<int64_t, bool>> waits = {{-1, false}, {-1, false}, {100 * Ms, false}};
  EXPECT_EQ(Waits, waits);
}

// A redraw asked for while the display was too small comes as a whole new
// picture; the screen shows once the display has room.
TEST_F(ByteDisplayTest, ARedrawWhileTooSmallStartsAPictureAnew) {
  Display.tooSmall = 1;
  TooSmallAtStart = true;
  PutTyped("a");
  Script = {RedrawAsked(), RoomAgain()};
  EXPECT_EQ(BackendReadKey(), 'a');
  EXPECT_EQ(Sent, "<new>");  // the screen left out
  Sent.clear();
  BackendPresent();
  EXPECT_NE(Sent, "");
  EXPECT_EQ(Sent.find("<new>"), std::string::npos);
}

// The beeps go first, four at the most; the screen follows, unless the
// display is too small for it.
TEST_F(ByteDisplayTest, PresentingSendsTheBeepsThenTheScreen) {
  for (bool tooSmall : {false, true}) {
    ResetByteDisplay();
    Display.tooSmall = tooSmall;
    for (int i = 0; i < 6; ++i) BackendBeep();
    BackendPresent();
    EXPECT_EQ(Sent.substr(0, 4), "\a\a\a\a") << tooSmall;
    if (tooSmall) {
      EXPECT_EQ(Sent, "\a\a\a\a");
    } else {
      EXPECT_GT(Sent.size(), 4u);
      EXPECT_NE(Sent[4], '\a');
    }
    Sent.clear();
    BackendPresent();
    EXPECT_EQ(Sent.find('\a'), std::string::npos) << tooSmall;
  }
}

// Discarding drops a Ctrl-C typed and the bytes after it, the break key
// with what the back end holds, and a sequence begun.
TEST_F(ByteDisplayTest, DiscardingDropsEveryKeyAndTheBreak) {
  PutTyped("\x03xy");
  EXPECT_EQ(BackendReadKey(), KeyBreak);
  BackendDiscardInput();
  EXPECT_FALSE(BackendBreakPending());
  Script = {Typed(0, "\x1B[1"), BreakPressed(0)};
  EXPECT_EQ(BackendReadKey(), KeyBreak);  // in the middle of the sequence
  BackendDiscardInput();
  EXPECT_FALSE(BackendBreakPending());
  EXPECT_EQ(TypedDropped, 2);
  Script = {Typed(0, "~z")};  // what would have ended the sequence
  EXPECT_EQ(BackendReadKey(), '~');
}

}  // namespace
