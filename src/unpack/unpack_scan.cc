#include "unpack/unpack_scan.h"

#include "config/config.h"
#include "outbound/outbound_area.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/platform/platform.h"

namespace bundor {

namespace {

// A link could lead the archiver to any file of the system, and opening a
// FIFO would wait for ever. A subdirectory named like a bundle is skipped
// without a word, as ever.
bool IsRegularOrReport(const Config& config, const std::string& path) {
  const FileKind kind = ExamineFile(path);
  if (kind == FileKind::kRegular) return true;
  if (kind != FileKind::kDirectory && kind != FileKind::kMissing) {
    LogTrouble(config.LogFile.value_or(""), kMarkError,
            ExtractFileName(path) + ": not a regular file, left alone");
  }
  return false;
}

}  // namespace

std::vector<std::string> ScanBundles(const Config& config) {
  std::vector<std::string> bundles;
  DirSearch search;
  DirEntry entry;
  int rc = search.First(config.IncomingDir + "*.*", kAllEntriesMask, &entry);
  for (; rc == 0; rc = search.Next(&entry)) {
    if ((entry.attributes & kNotPlainFileMask) != 0 &&
        (entry.attributes & kAttrDirectory) == 0) {
      continue;
    }
    if (!IsDayBundleName(entry.name) || config.IsNoUnpack(entry.name)) continue;
    const std::string path = config.IncomingDir + entry.name;
    if (IsRegularOrReport(config, path)) bundles.push_back(path);
  }
  search.Close();
  return bundles;
}

}  // namespace bundor
