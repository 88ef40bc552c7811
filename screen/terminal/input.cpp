/*
 * Moves typed bytes into the keyboard buffer and lets a signal end a wait early: the pipe only
 * wakes the wait, while what happened stays in the flags of Reports.
 */
#include "screen/terminal/input.h"

#include <errno.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <span>

#include "screen/byte_display.h"
#include "screen/keys.h"
#include "screen/terminal/give_back.h"
#include "screen/terminal/terminal_state.h"

void DrainWakePipe() {
  char bytes[64];
  // The pipe is non-blocking, so the loop ends once it is empty.
  while (read(Reports.wakePipe[0], bytes, sizeof bytes) > 0) {
  }
}

void ReadTypedBytes() {
  const std::span<uint8_t> room = KeyboardRoom();
  // A read into no room would return 0, which below counts as the end of input and ends the
  // program.
  if (room.empty()) return;  // read once these are decoded
  ssize_t n = read(KeyboardFd, room.data(), room.size());
  if (n > 0) {
    Keyboard.length += static_cast<size_t>(n);
    for (ssize_t i = 0; i < n && !Tty.controlling; ++i)
      if (room[static_cast<size_t>(i)] == BreakByte) Reports.breakPressed = 1;
    return;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  LeaveProgram(1);
}

bool PollInput(int64_t ns, bool keysToo) {
  // With the buffer full the keyboard is left out: its unread bytes would end each wait at once.
  keysToo = (keysToo || !Tty.controlling) && !KeyboardRoom().empty();
  pollfd sources[2] = {{Reports.wakePipe[0], POLLIN, 0}, {KeyboardFd, POLLIN, 0}};
  const timespec wait = {static_cast<time_t>(ns / NsPerSecond),
                         static_cast<long>(ns % NsPerSecond)};
  const int ready = ppoll(sources, keysToo ? 2 : 1, ns < 0 ? nullptr : &wait, nullptr);
  if (ready < 0 && errno != EINTR && errno != EAGAIN) LeaveProgram(1);
  if (ready == 0) return false;
  // Interrupted by a signal: true, as the time has not run out.
  if (ready < 0) return true;
  if (sources[0].revents) DrainWakePipe();
  if (keysToo && sources[1].revents) ReadTypedBytes();
  return true;
}
