// The scan of IncomingDir for received mail bundles.
#ifndef BUNDOR_UNPACK_UNPACK_SCAN_H_
#define BUNDOR_UNPACK_UNPACK_SCAN_H_

#include <string>
#include <vector>

namespace bundor {

class Config;

// The full paths of the bundles in IncomingDir, in the directory's own
// order: plain files (not hidden, not directories) with a bundle name (a
// day code opening the extension, IsDayBundleName) that no NOUNPACK mask
// excludes. Only regular files, examined without following links, are
// bundles: a link, FIFO or device with a bundle name is left alone with a
// "!" line.
std::vector<std::string> ScanBundles(const Config& config);

}  // namespace bundor

#endif  // BUNDOR_UNPACK_UNPACK_SCAN_H_
