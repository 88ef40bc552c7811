#include "screen/terminal/give_back.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "screen/terminal/terminal_state.h"

namespace {

// What the give-back writes for a frame cut short after some of its bytes.
std::string GiveBackAfter(const std::string& frame, size_t sent) {
  int ends[2];
  EXPECT_EQ(pipe(ends), 0);
  Tty.displayFd = ends[1];
  // The settings given back are the ones there are, where the test's input
  // is a terminal.
  tcgetattr(KeyboardFd, &Tty.original);
  Tty.taken = 1;
  Tty.endLength = 0;
  Terminal.pictureShown = false;
  Frame.bytes = reinterpret_cast<const uint8_t*>(frame.data());
  Frame.sent = static_cast<sig_atomic_t>(sent);
  Frame.writing = 0;
  Frame.open = 1;
  RestoreTerminal(false);
  Frame.open = 0;
  close(ends[1]);
  char bytes[64];
  const ssize_t length = read(ends[0], bytes, sizeof bytes);
  close(ends[0]);
  return std::string(bytes, length > 0 ? static_cast<size_t>(length) : 0);
}

// Where the frame was cut inside an escape sequence, a control string or a
// character, the terminal is told to drop what it began (CAN); where it was
// cut between them, nothing is cancelled.
TEST(GiveBackTest, AFrameCutInsideASequenceOrACharacterIsCancelled) {
  const std::string glyphs = "\x1b[?2026h\x1b[1;1H╦╦";  // ╦ is three bytes
  struct {
    const char* name;
    std::string frame;
    size_t sent;
    bool cancelled;
  } cases[] = {
      {"after a whole glyph", glyphs, glyphs.size() - 3, false},
      {"one byte into a glyph", glyphs, glyphs.size() - 2, true},
      {"two bytes into a glyph", glyphs, glyphs.size() - 1, true},
      {"after the last glyph", glyphs, glyphs.size(), false},
      {"one byte into a two-byte letter", "ab\xD0\x90", 3, true},
      {"inside a CSI", "\x1b[1;1H", 4, true},
      {"after a CSI and a letter", "\x1b[1;1Hz", 7, false},
      {"after a CSI that ends in ~, its last final byte", "\x1b[2~1", 5, false},
      {"inside an OSC", "\x1b]2;accrue\x07", 6, true},
      {"after an OSC", "\x1b]2;accrue\x07z", 11, false},
      {"between ESC and the backslash", "\x1bP$q q\x1b\\", 7, true},
  };
  for (const auto& c : cases) {
    const std::string sent = GiveBackAfter(c.frame, c.sent);
    EXPECT_EQ(sent.substr(0, 1) == "\x18", c.cancelled) << c.name;
  }
}

// Raw mode from settings that have every flag it changes the other way: a
// terminal whose interrupt is DEL, whose quit is Ctrl-C, which waits a
// tenth of a second for input in chunks of four.
TEST(GiveBackTest, RawModeTakesBytesAsTypedAndKeepsCtrlCAsTheBreak) {
  termios cooked = {};
  cooked.c_iflag = IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IUTF8;
  cooked.c_lflag = ECHO | ECHONL | ICANON | IEXTEN | ECHOE;
  cooked.c_cflag = CS7 | PARENB | CREAD;
  cooked.c_cc[VINTR] = 0x7F;
  cooked.c_cc[VQUIT] = 0x03;
  cooked.c_cc[VSUSP] = 0x1A;
  cooked.c_cc[VMIN] = 4;
  cooked.c_cc[VTIME] = 1;
  for (const bool controlling : {true, false}) {
    const termios raw = RawModeOf(cooked, controlling);
    EXPECT_EQ(raw.c_iflag, tcflag_t{IUTF8}) << controlling;
    EXPECT_EQ(raw.c_lflag, controlling ? tcflag_t{ECHOE | ISIG | NOFLSH} : tcflag_t{ECHOE | NOFLSH})
        << controlling;
    EXPECT_EQ(raw.c_cflag, tcflag_t{CS8 | CREAD}) << controlling;
    EXPECT_EQ(raw.c_cc[VINTR], 0x03);
    EXPECT_EQ(raw.c_cc[VQUIT], _POSIX_VDISABLE);  // Ctrl-C is the break alone
    EXPECT_EQ(raw.c_cc[VSUSP], 0x1A);             // the suspend key as it was
    EXPECT_EQ(raw.c_cc[VMIN], 1);                 // each byte as it comes
    EXPECT_EQ(raw.c_cc[VTIME], 0);
  }
}

}  // namespace
