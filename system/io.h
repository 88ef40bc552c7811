// What the program's outputs ask of the operating system, on POSIX and on
// Windows: bytes written out whole where the output takes them, bytes
// taken back off a file, and the end by a signal. On the ground floor: it uses nothing of the
// program.
#pragma once

#include <cstddef>

// Writes bytes to a file descriptor, all of them unless the output fails: a
// part taken is followed by the rest, an interrupted write is made again,
// and a non-blocking output that is full is waited for, no longer than ms
// in all (ms < 0: as long as it takes). Returns how many went out: length,
// or fewer where the output failed (errno says why) or the time ran out.
// Safe in a signal handler. On Windows the descriptor is the C library's,
// written through its handle; no output there is non-blocking.
size_t WriteOut(int fd, const void* bytes, size_t length, int ms);

// WriteOut, true where every byte went out.
bool WriteAll(int fd, const void* bytes, size_t length, int ms);

// Takes the last count bytes written back off the regular file open on fd:
// the file ends, and the next write through fd goes, count bytes before
// where the last write ended. False where the file could not be cut.
bool TakeBackWritten(int fd, size_t count);

#ifdef _WIN32
// Writes bytes to a handle (a HANDLE) as WriteOut does, in one WriteFile
// where the handle takes them whole; false where the output failed.
bool WriteAll(void* handle, const void* bytes, size_t length);
#else
// Ends the program by signal as the signal's default action does, whatever
// handler it has and though it is held back; returns only for a signal
// whose default action does not end the program. Safe in a signal handler.
void EndBySignal(int signal);
#endif
