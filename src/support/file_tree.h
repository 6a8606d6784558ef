// Whole directories: listing, opening up and removing them, never
// following a link out of the tree. Work directories of the packer and the
// unpacker hold whatever an archiver left there.
#ifndef BUNDOR_SUPPORT_FILE_TREE_H_
#define BUNDOR_SUPPORT_FILE_TREE_H_

#include <filesystem>
#include <string>
#include <vector>

namespace bundor {

// The entries of a directory, all read before any of them is touched.
// False when the directory cannot be read.
bool ReadDirectoryEntries(
    const std::string& directory,
    std::vector<std::filesystem::directory_entry>* entries);

// Gives the owner all rights to the directory: an archiver may make one
// without them (as a bundle may ask), and it must still be read or emptied.
void OpenUpDirectory(const std::string& directory);

// True for a directory that is not a link.
bool IsPlainDirectory(const std::string& path);

// Removes what a plain directory holds; true when all of it went.
bool RemoveDirectoryContents(const std::string& directory);

// Removes the file or the directory and everything below it, never
// following a link; directories left without permissions are opened
// first. False when something stays; `*error` (when given) is then the
// system's error code of the removal of `path` itself.
bool RemoveTree(const std::string& path, int* error = nullptr);

}  // namespace bundor

#endif  // BUNDOR_SUPPORT_FILE_TREE_H_
