// Remembered directory listings for the case-insensitive name lookup of the
// POSIX platform layer.
#ifndef BUNDOR_SUPPORT_PLATFORM_DIR_NAMES_POSIX_H_
#define BUNDOR_SUPPORT_PLATFORM_DIR_NAMES_POSIX_H_

#include <string>

namespace bundor {

// The answer of a remembered listing.
enum class CachedLookup { kFound, kMissing, kUnknown };

// Looks for an entry of the directory `dir` (an absolute path ending in
// "/") whose name equals `name` but for the case of A-Z, and sets `*found`
// to it. kUnknown means that no listing can be trusted here (a relative
// path, a file system whose changes the kernel may not report, no kernel
// support); the caller then reads the directory itself.
CachedLookup LookUpCaseVariant(const std::string& dir, const std::string& name,
                               std::string* found);

// The number of directory reads done for LookUpCaseVariant so far (tests).
long DirectoryListingReads();

}  // namespace bundor

#endif  // BUNDOR_SUPPORT_PLATFORM_DIR_NAMES_POSIX_H_
