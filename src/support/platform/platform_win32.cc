// The platform layer for Win32 (kernel32 services only).
//
// The file system ignores the case of names itself, so names are passed on
// as given. The file classes are written once over the primitives of
// file_handles_win32.cc.
#include "support/platform/error_tail.h"
#include "support/platform/platform.h"

// The Win32 interfaces this realisation is written against.
#include <windows.h>
// The Win32 headers map ReplaceFile to ReplaceFileA, which is not ours.
#undef ReplaceFile

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace bundor {

namespace {

// The one place where a failed call becomes a result: the last-error code
// of the failure, and never 0 even if the call forgot to set it.
int WinError() {
  DWORD error = ::GetLastError();
  return error != 0 ? static_cast<int>(error) : ERROR_GEN_FAILURE;
}

int g_argc = 0;
char** g_argv = nullptr;
volatile LONG g_interrupted = 0;

}  // namespace

// ---------------------------------------------------------------------------
// Start-up, console, command line, environment, clock.

namespace {

// Ctrl-C and Ctrl-Break are recorded and reported as handled, so that the
// console does not end the program in the middle of an item.
BOOL WINAPI RecordInterrupt(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  ::InterlockedExchange(&g_interrupted, 1);
  return TRUE;
}

}  // namespace

void PlatformInit(int argc, char** argv) {
  g_argc = argc;
  g_argv = argv;
  // Device errors and crashes fail the call or end the child with a code
  // instead of waiting for somebody to answer a dialog box.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX |
                 SEM_NOOPENFILEERRORBOX);
  ::SetConsoleCtrlHandler(RecordInterrupt, TRUE);
}

namespace {

void WriteAll(DWORD which, const std::string& text) {
  HANDLE out = ::GetStdHandle(which);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
  size_t done = 0;
  while (done < text.size()) {
    DWORD written = 0;
    DWORD chunk =
        static_cast<DWORD>(std::min<size_t>(text.size() - done, 1u << 20));
    if (!::WriteFile(out, text.data() + done, chunk, &written, nullptr) ||
        written == 0) {
      return;
    }
    done += written;
  }
}

}  // namespace

const char kLineEnd[] = "\r\n";

void ConsoleWrite(const std::string& text) {
  WriteAll(STD_OUTPUT_HANDLE, text);
}

void ErrorWrite(const std::string& text) { WriteAll(STD_ERROR_HANDLE, text); }

void ExitProgram(int code) {
  std::fflush(stdout);
  ::ExitProcess(static_cast<UINT>(code & 0xFF));
}

int ArgumentCount() { return g_argc > 0 ? g_argc - 1 : 0; }

std::string ArgumentText(int index) {
  if (g_argv == nullptr || index < 0 || index >= g_argc) return "";
  return g_argv[index];
}

std::string ProgramPath() {
  std::vector<char> buffer(MAX_PATH);
  for (;;) {
    DWORD n = ::GetModuleFileNameA(nullptr, buffer.data(),
                                   static_cast<DWORD>(buffer.size()));
    if (n == 0) return FullPath(ArgumentText(0));
    if (n < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

std::string EnvironmentValue(const std::string& name) {
  // The environment block ignores the case of names itself.
  std::vector<char> buffer(256);
  for (;;) {
    DWORD n = ::GetEnvironmentVariableA(name.c_str(), buffer.data(),
                                        static_cast<DWORD>(buffer.size()));
    if (n == 0) return "";
    if (n < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(n);
  }
}

int64_t ReadUtcMilliseconds() {
  // FILETIME counts 100 ns steps since 1601-01-01.
  constexpr int64_t kFrom1601To1970 = 11644473600000LL;  // milliseconds
  FILETIME now;
  ::GetSystemTimePreciseAsFileTime(&now);
  const int64_t steps =
      (static_cast<int64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return steps / 10000 - kFrom1601To1970;
}

void PauseMilliseconds(int milliseconds) {
  ::Sleep(static_cast<DWORD>(milliseconds));
}

LocalDate ReadLocalDate() {
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  LocalDate date;
  date.year = now.wYear;
  date.month = now.wMonth;
  date.day = now.wDay;
  date.day_of_week = now.wDayOfWeek;
  return date;
}

LocalTime ReadLocalTime() {
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  LocalTime time;
  time.hour = now.wHour;
  time.minute = now.wMinute;
  time.second = now.wSecond;
  time.hundredths = now.wMilliseconds / 10;
  return time;
}

// ---------------------------------------------------------------------------
// Directory search.

namespace {

// The modification time in the local time of that date (with the daylight
// saving rule of then, as the C runtime's localtime gives it).
uint32_t PackedLocalTime(const FILETIME& written) {
  SYSTEMTIME utc;
  SYSTEMTIME local;
  if (!::FileTimeToSystemTime(&written, &utc) ||
      !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
    return 0;
  }
  PackedTimeFields fields;
  fields.year = local.wYear;
  fields.month = local.wMonth;
  fields.day = local.wDay;
  fields.hour = local.wHour;
  fields.minute = local.wMinute;
  fields.second = local.wSecond;
  return EncodePackedTime(fields);
}

// A size beyond 2 GiB is reported as the largest 32-bit size rather than
// wrapped into a small or negative one.
int32_t SizeAsInt32(const WIN32_FIND_DATAA& data) {
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return 0;
  if (data.nFileSizeHigh != 0 || data.nFileSizeLow > INT32_MAX) {
    return INT32_MAX;
  }
  return static_cast<int32_t>(data.nFileSizeLow);
}

void FillEntry(const WIN32_FIND_DATAA& data, DirEntry* entry) {
  entry->name = data.cFileName;
  entry->attributes = static_cast<uint8_t>(data.dwFileAttributes & 0x3F);
  entry->size = SizeAsInt32(data);
  entry->time = PackedLocalTime(data.ftLastWriteTime);
}

// Hidden, system, volume and directory entries show only when the mask
// allows them; read-only and archive never hide an entry, as under DOS.
bool MaskAllows(uint8_t mask, uint8_t attributes) {
  constexpr uint8_t kSelective =
      kAttrHidden | kAttrSystem | kAttrVolume | kAttrDirectory;
  return (attributes & kSelective & ~mask) == 0;
}

}  // namespace

struct DirSearch::State {
  HANDLE find = INVALID_HANDLE_VALUE;
  uint8_t mask = 0;
};

DirSearch::DirSearch() = default;
DirSearch::~DirSearch() { Close(); }

void DirSearch::Close() {
  if (state_ && state_->find != INVALID_HANDLE_VALUE) {
    ::FindClose(state_->find);
  }
  state_.reset();
}

int DirSearch::First(const std::string& pattern, uint8_t mask,
                     DirEntry* entry) {
  Close();
  state_.reset(new State);
  state_->mask = mask;
  WIN32_FIND_DATAA data;
  state_->find = ::FindFirstFileA(pattern.c_str(), &data);
  if (state_->find == INVALID_HANDLE_VALUE) return WinError();
  uint8_t attributes = static_cast<uint8_t>(data.dwFileAttributes & 0x3F);
  if (MaskAllows(mask, attributes)) {
    FillEntry(data, entry);
    return 0;
  }
  return Next(entry);
}

int DirSearch::Next(DirEntry* entry) {
  if (!state_ || state_->find == INVALID_HANDLE_VALUE) {
    return ERROR_NO_MORE_FILES;
  }
  WIN32_FIND_DATAA data;
  while (::FindNextFileA(state_->find, &data)) {
    uint8_t attributes = static_cast<uint8_t>(data.dwFileAttributes & 0x3F);
    if (!MaskAllows(state_->mask, attributes)) continue;
    FillEntry(data, entry);
    return 0;
  }
  return WinError();
}

// ---------------------------------------------------------------------------
// Attributes, paths, files and directories.

int GetAttributes(const std::string& path, uint8_t* attributes) {
  DWORD found = ::GetFileAttributesA(path.c_str());
  if (found == INVALID_FILE_ATTRIBUTES) return WinError();
  *attributes = static_cast<uint8_t>(found & 0x3F);
  return 0;
}

std::string FullPath(const std::string& path) {
  if (path.empty()) {
    std::string current;
    return GetCurrentDir(&current) == 0 ? current : path;
  }
  std::vector<char> buffer(MAX_PATH);
  for (;;) {
    DWORD n =
        ::GetFullPathNameA(path.c_str(), static_cast<DWORD>(buffer.size()),
                           buffer.data(), nullptr);
    if (n == 0) return path;
    if (n < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(n);
  }
}

int RemoveFile(const std::string& path) {
  if (!::DeleteFileA(path.c_str())) return WinError();
  return 0;
}

int RenameFile(const std::string& from, const std::string& to) {
  // MoveFileA never replaces an existing file.
  if (!::MoveFileA(from.c_str(), to.c_str())) return WinError();
  return 0;
}

int ReplaceFile(const std::string& from, const std::string& to) {
  if (!::MoveFileExA(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return WinError();
  }
  return 0;
}

int GetCurrentDir(std::string* path) {
  std::vector<char> buffer(MAX_PATH);
  for (;;) {
    DWORD n = ::GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()),
                                     buffer.data());
    if (n == 0) return WinError();
    if (n < buffer.size()) {
      path->assign(buffer.data(), n);
      return 0;
    }
    buffer.resize(n);
  }
}

int SetCurrentDir(const std::string& path) {
  if (!::SetCurrentDirectoryA(path.c_str())) return WinError();
  return 0;
}

int CreateDir(const std::string& path) {
  if (!::CreateDirectoryA(path.c_str(), nullptr)) return WinError();
  return 0;
}

int CreateFileExclusive(const std::string& path) {
  // A handle that no child inherits, shared as the C runtime's fopen does.
  HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return WinError();
  ::CloseHandle(file);
  return 0;
}

// ---------------------------------------------------------------------------
// Child programs.

std::string CommandInterpreter() { return EnvironmentValue("COMSPEC"); }

namespace {

// The null device as an inheritable handle, for the input of archivers: an
// archiver that asks a question (a password) gets no answer instead of
// waiting for one. INVALID_HANDLE_VALUE when it cannot be opened; the
// child then inherits the console's input as before.
HANDLE OpenNullInput() {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return ::CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inherit, OPEN_EXISTING, 0, nullptr);
}

// The pipe that carries the child's standard error to us, when a tail of
// it is wanted: the child inherits only its write end.
class ErrorPipe {
 public:
  explicit ErrorPipe(bool wanted) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    if (wanted && ::CreatePipe(&read_, &write_, &inherit, 0) &&
        ::SetHandleInformation(read_, HANDLE_FLAG_INHERIT, 0)) {
      return;
    }
    Close(&read_);
    Close(&write_);
  }
  ~ErrorPipe() {
    Close(&read_);
    Close(&write_);
  }
  ErrorPipe(const ErrorPipe&) = delete;
  ErrorPipe& operator=(const ErrorPipe&) = delete;

  // The child's standard error: the pipe, or ours.
  HANDLE ChildEnd() const {
    return write_ != nullptr ? write_ : ::GetStdHandle(STD_ERROR_HANDLE);
  }
  void Started() { Close(&write_); }

  // Passes on to our standard error, and keeps, what is there to read;
  // never waits for more.
  void Empty(ErrorTail* tail) {
    DWORD ready = 0;
    char buffer[4096];
    while (read_ != nullptr &&
           ::PeekNamedPipe(read_, nullptr, 0, nullptr, &ready, nullptr) &&
           ready > 0) {
      DWORD got = 0;
      if (!::ReadFile(read_, buffer, sizeof buffer, &got, nullptr)) return;
      DWORD written = 0;
      ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), buffer, got, &written,
                  nullptr);
      tail->Add(buffer, got);
    }
  }
  bool Open() const { return read_ != nullptr; }

 private:
  static void Close(HANDLE* handle) {
    if (*handle != nullptr) ::CloseHandle(*handle);
    *handle = nullptr;
  }
  HANDLE read_ = nullptr;
  HANDLE write_ = nullptr;
};

// Waits for the process; an anonymous pipe cannot be waited on, so the
// error pipe is looked at between short waits, until the process has
// ended (what it started may keep the pipe open for ever).
void WaitEmptying(HANDLE process, ErrorPipe* errors, ErrorTail* tail) {
  if (!errors->Open()) {
    ::WaitForSingleObject(process, INFINITE);
    return;
  }
  constexpr DWORD kLookEveryMs = 20;
  for (;;) {
    errors->Empty(tail);
    if (::WaitForSingleObject(process, kLookEveryMs) != WAIT_TIMEOUT) break;
  }
  errors->Empty(tail);
}

}  // namespace

int RunChildProgram(const std::string& program, const std::string& command,
                    int* exit_code, ErrorTail* error_tail) {
  if (program.empty()) return ERROR_FILE_NOT_FOUND;
  // CreateProcessA may write into the command line, so it gets a copy.
  std::string text = "\"" + program + "\" /C " + command;
  std::vector<char> command_line(text.begin(), text.end());
  command_line.push_back('\0');
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  ErrorPipe errors(error_tail != nullptr);
  const HANDLE null_input = OpenNullInput();
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = null_input != INVALID_HANDLE_VALUE
                          ? null_input
                          : ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = errors.ChildEnd();
  PROCESS_INFORMATION process = {};
  const BOOL started = ::CreateProcessA(
      program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
      NORMAL_PRIORITY_CLASS, nullptr, nullptr, &startup, &process);
  const int start_error = started ? 0 : WinError();
  if (null_input != INVALID_HANDLE_VALUE) ::CloseHandle(null_input);
  if (!started) return start_error;
  errors.Started();
  ::CloseHandle(process.hThread);
  WaitEmptying(process.hProcess, &errors, error_tail);
  DWORD code = 0;
  int rc = ::GetExitCodeProcess(process.hProcess, &code) ? 0 : WinError();
  ::CloseHandle(process.hProcess);
  if (rc == 0) *exit_code = static_cast<int32_t>(code);
  return rc;
}

namespace {

// Characters that mean nothing to cmd.exe, inside or outside quotes. The
// backslash is among them: every path holds one.
bool IsSafeForCmd(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= '0' && c <= '9') ||
         std::string("/._-+,:@=\\").find(c) != std::string::npos;
}

// Characters that cmd.exe acts on even inside double quotes: % (variable
// expansion), ! (the same, where delayed expansion is switched on in the
// registry), the quote itself, and line ends and other control characters,
// which end or garble the command. Of these only % and ! can occur in a
// Windows file name.
bool BreaksQuotes(char c) {
  return c == '%' || c == '!' || c == '"' ||
         static_cast<unsigned char>(c) < 0x20;
}

}  // namespace

bool QuoteForInterpreter(const std::string& value, std::string* quoted) {
  bool safe = !value.empty();
  for (char c : value) {
    if (BreaksQuotes(c)) return false;
    if (!IsSafeForCmd(c)) safe = false;
  }
  if (safe) {
    *quoted = value;
    return true;
  }
  // The program's runtime takes backslashes right before the closing quote
  // as escapes of it, so trailing ones are doubled.
  size_t trailing = value.size() - (value.find_last_not_of('\\') + 1);
  *quoted = "\"" + value + std::string(trailing, '\\') + "\"";
  return true;
}

// The Windows build catches Ctrl-C and Ctrl-Break and goes on as if nothing
// happened: the handler only records the event, and nothing stops for it.
// An archiver sharing the console receives the event itself.
bool InterruptRequested() { return false; }

}  // namespace bundor
