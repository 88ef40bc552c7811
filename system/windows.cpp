// The clock and the outputs on Windows (clock.h, io.h).
#include <io.h>
#include <stdio.h>
#include <windows.h>

#include "system/clock.h"
#include "system/io.h"

namespace {

// Writes bytes to a handle, in one WriteFile where it takes them whole;
// how many went out.
size_t WriteToHandle(HANDLE handle, const void* bytes, size_t length) {
  const char* next = static_cast<const char*>(bytes);
  size_t done = 0;
  while (done < length) {
    DWORD written = 0;
    if (!WriteFile(handle, next + done, static_cast<DWORD>(length - done), &written, nullptr) ||
        written == 0)
      break;
    done += written;
  }
  return done;
}

// Counts of the performance counter in a second, asked for once.
int64_t CounterFrequency() {
  static const int64_t frequency = [] {
    LARGE_INTEGER counts;
    QueryPerformanceFrequency(&counts);
    return counts.QuadPart;
  }();
  return frequency;
}

}  // namespace

int64_t MonotonicNs() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  const int64_t frequency = CounterFrequency();
  const int64_t seconds = now.QuadPart / frequency;
  const int64_t rest = now.QuadPart % frequency;
  return seconds * NsPerSecond + rest * NsPerSecond / frequency;
}

size_t WriteOut(int fd, const void* bytes, size_t length, int) {
  const intptr_t handle = _get_osfhandle(fd);
  if (handle == -1) return 0;
  return WriteToHandle(reinterpret_cast<HANDLE>(handle), bytes, length);
}

bool WriteAll(int fd, const void* bytes, size_t length, int ms) {
  return WriteOut(fd, bytes, length, ms) == length;
}

bool WriteAll(void* handle, const void* bytes, size_t length) {
  return WriteToHandle(handle, bytes, length) == length;
}

bool TakeBackWritten(int fd, size_t count) {
  const __int64 end = _lseeki64(fd, 0, SEEK_CUR);
  if (end < 0 || static_cast<unsigned __int64>(end) < count) return false;
  const __int64 cut = end - static_cast<__int64>(count);
  return _chsize_s(fd, cut) == 0 && _lseeki64(fd, cut, SEEK_SET) == cut;
}
