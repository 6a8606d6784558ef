#include "archivers/zip_adds.h"

namespace bundor {

// The Windows build is made without libzip.
bool BuiltinZipAdds() { return false; }

std::string AddToZip(const std::string&, const std::vector<std::string>&) {
  return "no built-in zip engine in this build";
}

}  // namespace bundor
