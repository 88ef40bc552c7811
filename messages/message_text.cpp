/*
 * Formats messages and sends them to a stream. On Windows a console is tried first and gets UTF-16
 * directly, past the stream's buffer; files, pipes and other systems get the UTF-8 bytes through
 * fwrite.
 */
#include "messages/message_text.h"

#include <cstdarg>

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include <vector>
#endif

namespace {

#ifdef _WIN32
// Writes text to the console of handle, where it is one; false elsewhere.
bool WriteToConsole(HANDLE handle, std::string_view text) {
  DWORD mode;
  // GetConsoleMode fails on a file or a pipe, which sends the caller to the stream instead.
  if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return false;
  const int length = static_cast<int>(text.size());
  const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  std::vector<wchar_t> wide(static_cast<size_t>(units > 0 ? units : 1));
  MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), units);
  // One call may take only part of the text, so the loop goes on from the first unit not yet
  // written.
  for (const wchar_t* next = wide.data(); next < wide.data() + units;) {
    DWORD written = 0;
    const DWORD left = static_cast<DWORD>(wide.data() + units - next);
    if (!WriteConsoleW(handle, next, left, &written, nullptr) || written == 0) break;
    next += written;
  }
  // True even after a failed write, or the caller would write the text again through the stream.
  return true;
}
#endif

}  // namespace

void WriteMessageText(FILE* to, std::string_view text) {
#ifdef _WIN32
  const int descriptor = _fileno(to);
  if (descriptor >= 0) {
    std::fflush(to);  // what the stream holds comes first
    if (WriteToConsole(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)), text)) return;
  }
#endif
  std::fwrite(text.data(), 1, text.size(), to);
}

void WriteMessageFormat(FILE* to, const char* format, ...) {
  char text[1024];
  va_list arguments;
  va_start(arguments, format);
  const int length = std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  // vsnprintf returns the length the whole text needs, not what it stored: for 1500 the first 1023
  // bytes are written.
  if (length > 0)
    WriteMessageText(to, std::string_view(text, length < static_cast<int>(sizeof text)
                                                    ? static_cast<size_t>(length)
                                                    : sizeof text - 1));
}
