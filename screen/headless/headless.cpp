// The headless back end: the same console, driven by a script of key bytes.
#include "screen/headless/headless.h"

#include "screen/backend.h"
#include "screen/cp866.h"
#include "screen/keys.h"

namespace {

// Only ever appended to between resets; reading moves ScriptPos and leaves the bytes in place.
std::string Script;
size_t ScriptPos;
// Kept between reads, so a held key or a CR awaiting its LF carries over to the next call.
KeyDecoder Decoder;
// Stays set once raised, until BackendDiscardInput or HeadlessReset clears it.
bool BreakPending;
bool BreakAtScriptEnd;
std::vector<unsigned> Pauses;
int Beeps;
std::vector<std::pair<int64_t, int64_t>> Progress;
bool RecordFrames;
std::vector<HeadlessFrame> Frames;

}  // namespace

uint8_t CharAt(int x, int y) {
  return VideoMemory[CellOffset(x, y)];
}
uint8_t AttrAt(int x, int y) {
  return VideoMemory[CellOffset(x, y) + 1];
}

void HeadlessReset() {
  Script.clear();
  ScriptPos = 0;
  Decoder = KeyDecoder{};
  BreakPending = false;
  BreakAtScriptEnd = false;
  Pauses.clear();
  Beeps = 0;
  Progress.clear();
  RecordFrames = false;
  Frames.clear();
}

void HeadlessStart() {
  // These variables outlive a test, so they are cleared before the console starts.
  HeadlessReset();
  StartConsole();  // which sets the text mode
}

void HeadlessType(std::string_view bytes) {
  Script.append(bytes);
}
void HeadlessPressBreak() {
  BreakPending = true;
}
void HeadlessBreakAtScriptEnd() {
  BreakAtScriptEnd = true;
}
const std::vector<unsigned>& HeadlessPauses() {
  return Pauses;
}
int HeadlessBeeps() {
  return Beeps;
}
const std::vector<std::pair<int64_t, int64_t>>& HeadlessProgress() {
  return Progress;
}
void HeadlessRecordFrames(bool on) {
  RecordFrames = on;
}
const std::vector<HeadlessFrame>& HeadlessFrames() {
  return Frames;
}

std::string ScreenText(int x1, int y1, int x2, int y2) {
  std::string out;
  for (int y = y1; y <= y2; ++y) {
    if (y > y1) out += '\n';
    for (int x = x1; x <= x2; ++x) out += Cp866Utf8.glyphs[CharAt(x, y)].view();
  }
  return out;
}

std::string ScreenAttrs(int x1, int y1, int x2, int y2,
                        std::initializer_list<std::pair<uint8_t, char>> legend) {
  std::string out;
  for (int y = y1; y <= y2; ++y) {
    if (y > y1) out += '\n';
    for (int x = x1; x <= x2; ++x) {
      char letter = '?';
      // The loop does not stop at a match, so the last entry wins if an attribute is listed twice.
      for (const auto& [attr, mark] : legend)
        if (attr == AttrAt(x, y)) letter = mark;
      out += letter;
    }
  }
  return out;
}

std::string Utf8FromCp866(std::string_view cp866) {
  std::string out;
  // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
  for (char ch : cp866) out += Cp866Utf8.glyphs[static_cast<uint8_t>(ch)].view();
  return out;
}

void BackendStart() {}

void BackendPresent() {
  if (!RecordFrames) return;
  HeadlessFrame frame;
  for (int i = 0; i < ScreenBytes; ++i) frame.cells[i] = VideoMemory[i];
  frame.cursorColumn = CursorColumn;
  frame.cursorRow = CursorRow;
  frame.cursorShape = CursorShape;
  Frames.push_back(frame);
}

void BackendHandlePendingEvents() {}

// Script keys come before a pending break: with "12" and a break at the script's end, three calls
// give '1', '2' and KeyBreak. With neither a key nor a break left it throws, as waiting would
// never end.
int BackendReadKey() {
  const auto* bytes = reinterpret_cast<const uint8_t*>(Script.data());
  int key = DecodeNextKey(Decoder, bytes, ScriptPos, Script.size());
  if (key < 0 && DecoderWaiting(Decoder))
    key = DecodeKeyTimeout(Decoder);  // nothing follows: the timeout passes
  if (key == KeyBreak) BreakPending = true;
  if (key >= 0) return key;
  if (BreakAtScriptEnd) BreakPending = true;
  if (BreakPending) return KeyBreak;
  throw HeadlessOutOfKeys{};
}

void BackendPause(unsigned ms) {
  Pauses.push_back(ms);
}
void BackendBeep() {
  ++Beeps;
}
void BackendShowProgress(int64_t done, int64_t count) {
  Progress.emplace_back(done, count);
}
bool BackendBreakPending() {
  return BreakPending;
}

void BackendDiscardInput() {
  // Skips what is queued without erasing it; bytes typed later are appended after this point and
  // still read.
  ScriptPos = Script.size();
  Decoder = KeyDecoder{};
  BreakPending = false;
  BreakAtScriptEnd = false;
}

void BackendExit(int code) {
  // Throwing keeps the test process alive and, as an exit would, never returns to the caller.
  throw HeadlessExit{code};
}
