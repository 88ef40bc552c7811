// Preloaded into the program by the timing test: every write to standard
// output is held back 10 ms first, as on a slow terminal or link, so that
// time spent drawing shows in the opening's timing.
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's names
extern "C" ssize_t write(int fd, const void* bytes, size_t length) {
  using Write = ssize_t (*)(int, const void*, size_t);
  static const auto next = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
  if (fd == STDOUT_FILENO) {
    const timespec delay = {0, 10000000};
    nanosleep(&delay, nullptr);
  }
  return next(fd, bytes, length);
}
