#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "support/platform/child_process_posix.h"
#include "support/platform/platform.h"

namespace bundor {

int DirectoryListError(const std::string& dir) {
  std::string path = dir;
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  uint8_t attributes = 0;
  const int rc = GetAttributes(path, &attributes);
  if (rc != 0) return rc;
  if ((attributes & kAttrDirectory) == 0) return ENOTDIR;
  // Every directory lists "." here, so a search fails only when the
  // directory cannot be read.
  DirSearch search;
  DirEntry entry;
  const std::string prefix = path == "/" ? path : path + "/";
  return search.First(prefix + "*.*", kAllEntriesMask, &entry);
}

namespace {

bool IsRunnableFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

int AccessError(const std::string& path, AccessWanted wanted) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errno;
  int mode = R_OK;
  if (wanted == AccessWanted::kReadWrite) mode |= W_OK;
  // A directory is listed and its entries reached through its search bit.
  if (S_ISDIR(st.st_mode)) mode |= X_OK;
  return ::access(path.c_str(), mode) == 0 ? 0 : errno;
}

std::string FindProgram(const std::string& name) {
  if (name.empty()) return "";
  if (name.find('/') != std::string::npos) {
    return IsRunnableFile(name) ? FullPath(name) : "";
  }
  // The very search of a run, so that CHECK says what a run will start.
  const std::string found = SearchProgram(name);
  return found.empty() ? "" : FullPath(found);
}

}  // namespace bundor
