// The one component of the POSIX platform layer that knows about names in
// another letter case. The file systems of the other builds ignore the case
// of names, and the programs beside this one rely on that; so an existing
// file or directory is found as such a file system would find it. Its one
// question is which name on disk a path means.
#ifndef BUNDOR_SUPPORT_PLATFORM_CASE_NAMES_POSIX_H_
#define BUNDOR_SUPPORT_PLATFORM_CASE_NAMES_POSIX_H_

#include <sys/stat.h>

#include <map>
#include <string>
#include <utility>

namespace bundor {

// The name on disk that `path` means: the path itself when it exists (the
// common case, one lstat), otherwise, from the nearest existing parent on,
// each component as it exists on disk, the exact name first and then one
// that differs only in the case of A-Z. Returns 0 with that path in
// *on_disk and its lstat() in *st; otherwise the error of the exact name,
// with *on_disk holding the existing components in their on-disk form and
// the rest as given.
int FindOnDisk(const std::string& path, std::string* on_disk, struct stat* st);

// The full paths of the programs found in PATH this run, by PATH value and
// name (child_start_posix.cc); null outside a run (no NameMemory), where
// nothing is remembered.
using ProgramPaths =
    std::map<std::pair<std::string, std::string>, std::string>;
ProgramPaths* RunProgramPaths();

// A-Z for a-z; every other character as it is.
char FoldCase(char c);
// True when the names equal each other but for the case of A-Z.
bool EqualIgnoringCase(const std::string& a, const std::string& b);

}  // namespace bundor

#endif  // BUNDOR_SUPPORT_PLATFORM_CASE_NAMES_POSIX_H_
