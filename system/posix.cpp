// The clock and the outputs on POSIX (clock.h, io.h).
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include "system/clock.h"
#include "system/io.h"

int64_t MonotonicNs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * NsPerSecond + now.tv_nsec;
}

size_t WriteOut(int fd, const void* bytes, size_t length, int ms) {
  const char* next = static_cast<const char*>(bytes);
  // Lies in the past for a negative ms, but is read only where ms >= 0.
  const int64_t deadline = MonotonicNs() + int64_t{ms} * NsPerMs;
  size_t done = 0;
  while (done < length) {
    const ssize_t n = write(fd, next + done, length - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      int timeout = -1;
      if (ms >= 0) {
        const int64_t left = deadline - MonotonicNs();
        if (left <= 0) break;
        // Rounded up to whole milliseconds: 2.5 ms left waits 3, and 0.4 ms waits 1 rather than 0,
        // which would spin on poll until the deadline.
        timeout = static_cast<int>(left / NsPerMs) + 1;
      }
      pollfd output = {fd, POLLOUT, 0};
      if (poll(&output, 1, timeout) < 0 && errno != EINTR) break;
      continue;
    }
    break;
  }
  return done;
}

bool WriteAll(int fd, const void* bytes, size_t length, int ms) {
  return WriteOut(fd, bytes, length, ms) == length;
}

bool TakeBackWritten(int fd, size_t count) {
  const off_t end = lseek(fd, 0, SEEK_CUR);
  if (end < 0 || static_cast<size_t>(end) < count) return false;
  const off_t cut = end - static_cast<off_t>(count);
  // ftruncate leaves the offset where it was, so without the seek the next write would leave a gap
  // of zero bytes after the cut.
  return ftruncate(fd, cut) == 0 && lseek(fd, cut, SEEK_SET) == cut;
}

void EndBySignal(int signal) {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  // Comes after the default action is set, so a signal already pending cannot reach the old
  // handler; while blocked, raise would only leave it pending.
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
}
