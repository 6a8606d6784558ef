#include "unpack/unpack_scan.h"

#include "config/config.h"
#include "outbound/outbound_area.h"
#include "support/platform/platform.h"

namespace bundor {

std::vector<std::string> ScanBundles(const Config& config) {
  std::vector<std::string> bundles;
  DirSearch search;
  DirEntry entry;
  int rc = search.First(config.IncomingDir + "*.*", kAllEntriesMask, &entry);
  for (; rc == 0; rc = search.Next(&entry)) {
    if ((entry.attributes & kNotPlainFileMask) != 0) continue;
    if (!IsDayBundleName(entry.name) || config.IsNoUnpack(entry.name)) continue;
    bundles.push_back(config.IncomingDir + entry.name);
  }
  search.Close();
  return bundles;
}

}  // namespace bundor
