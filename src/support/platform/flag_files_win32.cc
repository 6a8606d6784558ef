// Processes and flag files on Win32.
//
// A flag is written into a hidden file of its own first and then moved to
// its name, which fails when the name exists: the flag appears whole, and
// its creation stays exclusive. A remover opens the flag denying deletion to
// everybody else and deletes it through that very handle.
#include <windows.h>

#include <cstdint>
#include <string>

#include "support/platform/platform.h"

namespace bundor {

namespace {

int LastError() {
  const DWORD error = ::GetLastError();
  return error != 0 ? static_cast<int>(error) : ERROR_GEN_FAILURE;
}

// The name beside `path` under which this process writes the file before
// it gets its name.
std::string TemporaryName(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(0, start) +
         FlagTemporaryName(path.substr(start), CurrentProcessId());
}

int WriteWholeFile(const std::string& path, const std::string& content) {
  HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastError();
  DWORD written = 0;
  int rc = 0;
  if (!::WriteFile(file, content.data(), static_cast<DWORD>(content.size()),
                   &written, nullptr)) {
    rc = LastError();
  } else if (written != content.size()) {
    rc = ERROR_DISK_FULL;
  }
  if (!::CloseHandle(file) && rc == 0) rc = LastError();
  if (rc != 0) ::DeleteFileA(path.c_str());
  return rc;
}

}  // namespace

std::string HostName() {
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof name;
  if (!::GetComputerNameA(name, &size)) return "";
  return std::string(name, size);
}

int CreateFileWithContent(const std::string& path, const std::string& content,
                          int* left_error) {
  if (left_error != nullptr) *left_error = 0;
  const std::string temporary = TemporaryName(path);
  int rc = WriteWholeFile(temporary, content);
  if (rc != 0) return rc;
  // MoveFile never replaces an existing file.
  if (!::MoveFileA(temporary.c_str(), path.c_str())) {
    rc = LastError();
    if (!::DeleteFileA(temporary.c_str()) && left_error != nullptr) {
      *left_error = LastError();
    }
    return rc;
  }
  return 0;
}

bool RemoveFileIfApproved(
    const std::string& path,
    const std::function<bool(const std::string& content)>& approve) {
  // Without FILE_SHARE_DELETE nobody else can delete or rename the file
  // while it is open here.
  HANDLE file =
      ::CreateFileA(path.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  char buffer[512];
  DWORD got = 0;
  bool removed = false;
  if (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) &&
      approve(std::string(buffer, got))) {
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = TRUE;
    removed = ::SetFileInformationByHandle(file, FileDispositionInfo,
                                           &disposition, sizeof disposition);
  }
  ::CloseHandle(file);
  return removed;
}

}  // namespace bundor
