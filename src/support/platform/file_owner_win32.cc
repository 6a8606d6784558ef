// Owner and permissions of a rewritten file, on Win32: a new file takes
// the permissions of its directory, as the file it replaces did, and there
// is nothing to copy.
#include <string>

#include "support/platform/platform.h"

namespace bundor {

int CopyOwnership(const std::string&, const std::string&, bool* owner_kept) {
  *owner_kept = true;
  return 0;
}

}  // namespace bundor
