// A console read back cell by cell, for the tests of the shipped accrue.exe
// in Wine's console window: each cell's character and attribute as
// ReadConsoleOutputW gives them, the cursor, the modes, the code pages and
// the title.
//
//   console_reader host REPORT PROGRAM [ARGUMENT...]
//     runs PROGRAM in this console, in the environment of a Windows user,
//     which names no locale (LC_ALL, LC_MESSAGES and LANG, which Wine
//     passes on from Linux, are left out), and reports the console each time it
//     changes, until PROGRAM ends; then types a shell's prompt where the
//     cursor stands, as a shell goes on, reports once more and ends with
//     PROGRAM's exit code.
//   console_reader attach NAME REPORT [COLUMNS ROWS]
//     attaches to the console of the running program whose file is NAME
//     (accrue.exe), makes its window COLUMNS x ROWS where given, reports it
//     once and leaves it.
//
// The report, a line each, written whole and flushed:
//
//   state MS <input mode> <output mode> <input cp> <output cp> <cursor size>
//         <cursor visible> <title>
//   screen MS <window left> <top> <right> <bottom> <cursor x> <y> <cells>
//   exit MS <code>
//   prompt MS
//
// MS is the milliseconds since the reader started; modes in hexadecimal;
// the title as UTF-16 units, four hexadecimal digits each. The window and
// the cursor are 0-based places in the console's buffer; <cells> are the
// buffer's rows from the first to the window's bottom, its columns from the
// first to the window's right, each cell as its UTF-16 unit and its
// attribute, four hexadecimal digits each. The prompt line comes after the
// exit line, before the last state and screen.
#include <windows.h>
// After windows.h, whose types it uses.
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// How often the host looks at its console while the program runs.
constexpr DWORD LookEveryMs = 4;
// What the host types where the cursor stands, once the program has ended.
constexpr wchar_t ShellPrompt[] = L"C:\\>";

FILE* Report;
LARGE_INTEGER StartedAt, Frequency;

long ElapsedMs() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<long>((now.QuadPart - StartedAt.QuadPart) * 1000 / Frequency.QuadPart);
}

void WriteLine(const std::string& line) {
  std::fputs(line.c_str(), Report);
  std::fputc('\n', Report);
  std::fflush(Report);
}

void AppendHex(std::string& to, unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*x", digits, value);
  to += text;
}

std::string ReadState(HANDLE input, HANDLE output) {
  DWORD inputMode = 0, outputMode = 0;
  GetConsoleMode(input, &inputMode);
  GetConsoleMode(output, &outputMode);
  CONSOLE_CURSOR_INFO cursor = {};
  GetConsoleCursorInfo(output, &cursor);
  wchar_t title[1024] = {};
  const DWORD length = GetConsoleTitleW(title, 1024);
  char head[128];
  std::snprintf(head, sizeof head, "%lx %lx %u %u %lu %d ", inputMode, outputMode, GetConsoleCP(),
                GetConsoleOutputCP(), cursor.dwSize, cursor.bVisible ? 1 : 0);
  std::string state = head;
  for (DWORD i = 0; i < length; ++i) AppendHex(state, title[i], 4);
  return state;
}

// The window, the cursor and the cells from the buffer's top-left to the
// window's bottom right; empty where the console tells nothing.
std::string ReadScreen(HANDLE output) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(output, &info)) return {};
  const SMALL_RECT window = info.srWindow;
  const SHORT columns = static_cast<SHORT>(window.Right + 1),
              rows = static_cast<SHORT>(window.Bottom + 1);
  std::vector<CHAR_INFO> cells(static_cast<size_t>(columns) * rows);
  // Read a band of rows at a time: the console takes a request of a
  // limited size.
  for (SHORT top = 0; top < rows; top += 8) {
    SMALL_RECT band = {0, top, static_cast<SHORT>(columns - 1),
                       static_cast<SHORT>(top + 7 < rows ? top + 7 : rows - 1)};
    if (!ReadConsoleOutputW(output, cells.data(), {columns, rows}, {0, top}, &band)) return {};
  }
  char head[96];
  std::snprintf(head, sizeof head, "%d %d %d %d %d %d ", window.Left, window.Top, window.Right,
                window.Bottom, info.dwCursorPosition.X, info.dwCursorPosition.Y);
  std::string screen = head;
  screen.reserve(screen.size() + cells.size() * 8);
  for (const CHAR_INFO& cell : cells) {
    AppendHex(screen, cell.Char.UnicodeChar, 4);
    AppendHex(screen, cell.Attributes, 4);
  }
  return screen;
}

void WriteReport(const char* kind, const std::string& what) {
  char head[48];
  std::snprintf(head, sizeof head, "%s %ld ", kind, ElapsedMs());
  WriteLine(head + what);
}

// The state and the screen where either changed since last reported.
struct LastReported {
  std::string state, screen;
};

void ReportChanges(HANDLE input, HANDLE output, LastReported& last) {
  const std::string state = ReadState(input, output);
  if (state != last.state) WriteReport("state", last.state = state);
  const std::string screen = ReadScreen(output);
  if (!screen.empty() && screen != last.screen) WriteReport("screen", last.screen = screen);
}

HANDLE OpenConsole(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

// The console's events are the program's: the reader outlives them.
BOOL WINAPI IgnoreConsoleEvent(DWORD) {
  return TRUE;
}

std::wstring Widen(const char* text) {
  const int units = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring wide(static_cast<size_t>(units > 0 ? units - 1 : 0), L'\0');
  if (units > 1) MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), units);
  return wide;
}

// A command line that gives the program its arguments as they are.
std::wstring QuoteArguments(int count, char* arguments[]) {
  std::wstring line;
  for (int i = 0; i < count; ++i) {
    if (i > 0) line += L' ';
    line += L'"';
    line += Widen(arguments[i]);
    line += L'"';
  }
  return line;
}

int Host(int count, char* arguments[]) {
  SetConsoleCtrlHandler(IgnoreConsoleEvent, TRUE);
  const HANDLE input = OpenConsole(L"CONIN$"), output = OpenConsole(L"CONOUT$");
  LastReported last;
  ReportChanges(input, output, last);
  for (const wchar_t* locale : {L"LC_ALL", L"LC_MESSAGES", L"LANG"})
    SetEnvironmentVariableW(locale, nullptr);
  std::wstring line = QuoteArguments(count, arguments);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    WriteReport("exit", "-1");
    return 1;
  }
  while (WaitForSingleObject(process.hProcess, LookEveryMs) == WAIT_TIMEOUT)
    ReportChanges(input, output, last);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  ReportChanges(input, output, last);
  WriteReport("exit", std::to_string(code));
  DWORD written;
  WriteConsoleW(output, ShellPrompt, static_cast<DWORD>(std::wcslen(ShellPrompt)), &written,
                nullptr);
  WriteReport("prompt", "");
  last = {};
  ReportChanges(input, output, last);
  return static_cast<int>(code);
}

DWORD FindProcess(const char* name) {
  const std::wstring wanted = Widen(name);
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  DWORD found = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && found == 0;
       more = Process32NextW(snapshot, &entry))
    if (_wcsicmp(entry.szExeFile, wanted.c_str()) == 0) found = entry.th32ProcessID;
  CloseHandle(snapshot);
  return found;
}

int Attach(const char* name, int count, char* size[]) {
  const DWORD process = FindProcess(name);
  if (process == 0) {
    std::fprintf(stderr, "console_reader: no %s running\n", name);
    return 1;
  }
  FreeConsole();
  if (!AttachConsole(process)) {
    std::fprintf(stderr, "console_reader: cannot attach to the console of %s\n", name);
    return 1;
  }
  SetConsoleCtrlHandler(IgnoreConsoleEvent, TRUE);
  const HANDLE input = OpenConsole(L"CONIN$"), output = OpenConsole(L"CONOUT$");
  if (count == 2) {
    const SMALL_RECT window = {0, 0, static_cast<SHORT>(std::atoi(size[0]) - 1),
                               static_cast<SHORT>(std::atoi(size[1]) - 1)};
    if (!SetConsoleWindowInfo(output, TRUE, &window))
      std::fprintf(stderr, "console_reader: the window keeps its size\n");
  }
  LastReported last;
  ReportChanges(input, output, last);
  CloseHandle(input);
  CloseHandle(output);
  FreeConsole();
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  QueryPerformanceFrequency(&Frequency);
  QueryPerformanceCounter(&StartedAt);
  const bool host = argc >= 4 && std::strcmp(argv[1], "host") == 0;
  const bool attach = (argc == 4 || argc == 6) && std::strcmp(argv[1], "attach") == 0;
  if (!host && !attach) {
    std::fprintf(stderr,
                 "usage: console_reader host REPORT PROGRAM [ARGUMENT...]\n"
                 "       console_reader attach NAME REPORT [COLUMNS ROWS]\n");
    return 2;
  }
  Report = std::fopen(argv[host ? 2 : 3], "a");
  if (Report == nullptr) {
    std::perror(argv[host ? 2 : 3]);
    return 2;
  }
  return host ? Host(argc - 3, argv + 3) : Attach(argv[2], argc - 4, argv + 4);
}
