// Names on disk in the Win32 build: the file system ignores the case of
// names itself, so a path means the name on disk as it is given, and there
// is nothing to remember.
#include <memory>
#include <string>

#include "support/platform/platform.h"

namespace bundor {

struct NameMemory::State {};

NameMemory::NameMemory() = default;
NameMemory::~NameMemory() = default;

std::string NameOnDisk(const std::string& path) { return path; }

}  // namespace bundor
