/*
 * Sets up the standard streams for raw bytes and a UTF-8 console, remembering the code page found
 * so that it can be restored at exit or by a direct call.
 */
#include "messages/windows_streams.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace {

UINT FoundOutputCodePage;
bool CodePageChanged;

bool IsConsole(DWORD which) {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

}  // namespace

void PrepareStandardStreams() {
  for (FILE* stream : {stdin, stdout, stderr}) _setmode(_fileno(stream), _O_BINARY);
  if (!IsConsole(STD_OUTPUT_HANDLE) && !IsConsole(STD_ERROR_HANDLE)) return;
  FoundOutputCodePage = GetConsoleOutputCP();
  // On either return CodePageChanged stays false, so GiveStandardStreamsBack does nothing.
  if (FoundOutputCodePage == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8)) return;
  CodePageChanged = true;
  std::atexit(GiveStandardStreamsBack);
}

void GiveStandardStreamsBack() {
  if (CodePageChanged) SetConsoleOutputCP(FoundOutputCodePage);
}
