// Whether another process writes a file, told by share modes: an open that
// lets others only read fails while a writer has it open.
#include <windows.h>

#include <cstdint>
#include <string>

#include "support/platform/platform.h"

namespace bundor {

WriterState FindWriter(const std::string& path) {
  HANDLE handle =
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    return WriterState::kNone;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION ? WriterState::kWriting
                                                   : WriterState::kUnknown;
}

namespace {

int64_t FileTimeValue(const FILETIME& time) {
  return static_cast<int64_t>(
      (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

}  // namespace

int64_t SecondsSinceChange(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
    return -1;
  }
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  // File times count in units of 100 ns.
  const int64_t age =
      (FileTimeValue(now) - FileTimeValue(data.ftLastWriteTime)) / 10000000;
  return age < 0 ? 0 : age;
}

}  // namespace bundor
