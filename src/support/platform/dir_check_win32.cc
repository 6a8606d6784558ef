#include <windows.h>

#include <string>

#include "support/platform/platform.h"

namespace bundor {

namespace {

int LastError() {
  DWORD error = ::GetLastError();
  return error != 0 ? static_cast<int>(error) : ERROR_GEN_FAILURE;
}

}  // namespace

int DirectoryListError(const std::string& dir) {
  std::string path = dir;
  // A drive root such as C:\ keeps its separator.
  if (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) {
    path.pop_back();
  }
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ERROR_DIRECTORY;
  const std::string pattern =
      path.back() == '\\' || path.back() == '/' ? path + "*" : path + "\\*";
  WIN32_FIND_DATAA data;
  HANDLE find = ::FindFirstFileA(pattern.c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    ::FindClose(find);
    return 0;
  }
  // An empty drive root has no "." entry: nothing found is no failure.
  const int error = LastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES ? 0
                                                                       : error;
}

// Windows tells permissions only by trying; the read-only attribute of a
// file is what can be seen without changing anything.
int AccessError(const std::string& path, AccessWanted wanted) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
  const bool read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
                         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  if (wanted == AccessWanted::kReadWrite && read_only) {
    return ERROR_ACCESS_DENIED;
  }
  return 0;
}

std::string FindProgram(const std::string& name) {
  if (name.empty()) return "";
  char found[MAX_PATH];
  const DWORD length =
      ::SearchPathA(nullptr, name.c_str(), ".exe", MAX_PATH, found, nullptr);
  if (length == 0 || length >= MAX_PATH) return "";
  const DWORD attributes = ::GetFileAttributesA(found);
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return "";
  }
  return std::string(found, length);
}

}  // namespace bundor
