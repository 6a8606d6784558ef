// A snapshot of a directory tree, so that a test can prove that a run made,
// removed or changed nothing in it. POSIX tests only.
#ifndef BUNDOR_TESTS_TREE_TESTING_H_
#define BUNDOR_TESTS_TREE_TESTING_H_

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace bundor {
namespace testing {

// Every path below `root` with its type and permission bits, size and
// modification time, sorted.
inline std::vector<std::string> TreeOf(const std::string& root) {
  std::vector<std::string> tree;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(root)) {
    struct stat st;
    if (::lstat(entry.path().c_str(), &st) != 0) st = {};
    tree.push_back(entry.path().string() + " " + std::to_string(st.st_mode) +
                   " " + std::to_string(st.st_size) + " " +
                   std::to_string(st.st_mtime));
  }
  std::sort(tree.begin(), tree.end());
  return tree;
}

}  // namespace testing
}  // namespace bundor

#endif  // BUNDOR_TESTS_TREE_TESTING_H_
