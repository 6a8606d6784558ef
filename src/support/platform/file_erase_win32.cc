// Erasing groups of files on Windows: one group after another, as the
// build's thread model offers no threads to the program.
#include "support/platform/platform.h"

namespace bundor {

std::vector<ErasedGroup> EraseGroups(
    const std::vector<std::vector<std::string>>& groups) {
  std::vector<ErasedGroup> results(groups.size());
  for (std::size_t i = 0; i < groups.size(); ++i) {
    for (const std::string& path : groups[i]) {
      results[i].error = RemoveFile(path);
      if (results[i].error != 0) break;
      ++results[i].erased;
    }
  }
  return results;
}

}  // namespace bundor
