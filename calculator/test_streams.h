// C streams for the tests of code that reads and writes FILE*, on every
// system the tests run on. Windows' C library has no streams in memory, so
// these are temporary files: one holding a text to read, or one to write
// that is read back. Where a stream must fail, Linux has a folder and a
// device for it; Windows gets a stream to read over a descriptor open for
// writing only, and a file opened for reading only.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

// A temporary file open for reading and writing in binary mode, gone once
// closed; nullptr where none can be made. On Windows each one has a name of
// its own in the temporary folder: the C library's tmpfile makes its names
// in the drive's root, the same in every process.
inline FILE* TemporaryStream() {
#ifdef _WIN32
  char folder[MAX_PATH], path[MAX_PATH];
  if (GetTempPathA(sizeof folder, folder) == 0 || GetTempFileNameA(folder, "acc", 0, path) == 0)
    return nullptr;
  const int fd = _open(path, _O_RDWR | _O_BINARY | _O_TEMPORARY);
  if (fd < 0) return nullptr;
  return _fdopen(fd, "w+b");
#else
  return std::tmpfile();
#endif
}

// A stream positioned at the start of text, in binary mode (no line ends
// translated); nullptr where no temporary file can be made.
inline FILE* StreamToRead(std::string_view text) {
  FILE* stream = TemporaryStream();
  if (stream == nullptr) return nullptr;
  std::fwrite(text.data(), 1, text.size(), stream);
  std::rewind(stream);
  return stream;
}

// An empty stream to write to, in binary mode.
inline FILE* StreamToWrite() {
  return TemporaryStream();
}

// Everything written to stream, which is closed.
inline std::string TextWritten(FILE* stream) {
  std::string text;
  std::rewind(stream);
  char block[4096];
  for (size_t n; (n = std::fread(block, 1, sizeof block, stream)) > 0;) text.append(block, n);
  std::fclose(stream);
  return text;
}

// A stream whose reads fail: a folder opened as a file (folder names a
// folder that exists); where a folder cannot be opened so (Windows), a
// stream to read over the null device opened for writing only.
inline FILE* StreamFailingToRead(const std::string& folder) {
#ifdef _WIN32
  (void)folder;
  const int writeOnly = _open("NUL", _O_WRONLY | _O_BINARY);
  return writeOnly < 0 ? nullptr : _fdopen(writeOnly, "rb");
#else
  return std::fopen(folder.c_str(), "r");
#endif
}

// A stream whose writes fail: the device that is always full; where there
// is none (Windows), a file opened for reading only (folder names a folder
// that exists).
inline FILE* StreamFailingToWrite(const std::string& folder) {
#ifdef _WIN32
  const std::string path = folder + "/unwritable";
  if (FILE* made = std::fopen(path.c_str(), "wb")) std::fclose(made);
  return std::fopen(path.c_str(), "rb");
#else
  (void)folder;
  return std::fopen("/dev/full", "w");
#endif
}
