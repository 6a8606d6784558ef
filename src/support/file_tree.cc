/*
 * Removes whole file trees without following links. RemoveTree tests the path's own status, not
 * its target's, empties a plain directory through RemoveDirectoryContents and then removes the
 * path itself; each entry goes back through RemoveTree. Before listing, a directory gets owner
 * rights added, and all its entries are read before any is removed.
 */
#include "support/file_tree.h"

#include <system_error>

#include "support/paths.h"

namespace bundor {

bool ReadDirectoryEntries(
    const std::string& directory,
    std::vector<std::filesystem::directory_entry>* entries) {
  std::error_code error;
  std::filesystem::directory_iterator it(directory, error);
  for (; !error && it != std::filesystem::directory_iterator();
       it.increment(error)) {
    entries->push_back(*it);
  }
  return !error;
}

void OpenUpDirectory(const std::string& directory) {
  std::error_code error;
  std::filesystem::permissions(directory, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, error);
}

bool IsPlainDirectory(const std::string& path) {
  return std::filesystem::is_directory(std::filesystem::symlink_status(path));
}

bool RemoveDirectoryContents(const std::string& directory) {
  OpenUpDirectory(directory);
  std::vector<std::filesystem::directory_entry> entries;
  bool ok = ReadDirectoryEntries(directory, &entries);
  for (const auto& entry : entries) {
    // The call comes before `&& ok`, so one failed entry never stops the removal of the rest.
    ok = RemoveTree(AddBackslash(directory) +
                    entry.path().filename().string()) &&
         ok;
  }
  return ok;
}

bool RemoveTree(const std::string& path, int* error) {
  std::error_code failure;
  // What cannot be listed or removed below makes the removal of `path`
  // itself fail, and that result is the one given.
  if (IsPlainDirectory(path)) (void)RemoveDirectoryContents(path);
  std::filesystem::remove(path, failure);
  if (error != nullptr) *error = failure.value();
  return !failure;
}

}  // namespace bundor
