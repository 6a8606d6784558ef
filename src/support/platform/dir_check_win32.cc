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

}  // namespace bundor
