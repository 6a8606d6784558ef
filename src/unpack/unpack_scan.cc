#include "unpack/unpack_scan.h"

#include "config/config.h"
#include "support/paths.h"
#include "support/platform/platform.h"
#include "support/text.h"

namespace bundor {

namespace {

const char* const kDayCodes[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

}  // namespace

bool IsBundleName(const std::string& name) {
  std::string extension = ExtractExtension(name);
  if (extension.size() < 2) return false;
  std::string day = UpperString(extension.substr(0, 2));
  for (const char* code : kDayCodes) {
    if (day == code) return true;
  }
  return false;
}

std::vector<std::string> ScanBundles(const Config& config) {
  std::vector<std::string> bundles;
  DirSearch search;
  DirEntry entry;
  int rc = search.First(config.IncomingDir + "*.*", kAllEntriesMask, &entry);
  for (; rc == 0; rc = search.Next(&entry)) {
    if ((entry.attributes & kNotPlainFileMask) != 0) continue;
    if (!IsBundleName(entry.name) || config.IsNoUnpack(entry.name)) continue;
    bundles.push_back(config.IncomingDir + entry.name);
  }
  search.Close();
  return bundles;
}

}  // namespace bundor
