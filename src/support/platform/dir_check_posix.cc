#include <cerrno>
#include <string>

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

}  // namespace bundor
