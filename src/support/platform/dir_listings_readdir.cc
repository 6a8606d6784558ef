// Directory listings where the kernel offers no change events that this
// build knows: every lookup reads the directory, so nothing can be stale.
#include <memory>
#include <string>

#include "support/platform/dir_listings_posix.h"

namespace bundor {

struct DirListings::State {};

DirListings::DirListings() = default;
DirListings::~DirListings() = default;

bool DirListings::FindVariant(const std::string& dir, const std::string& name,
                              std::string* found, const struct stat*) {
  return ReadVariant(dir, name, found);
}

}  // namespace bundor
