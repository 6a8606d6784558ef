// The scan of IncomingDir for received mail bundles.
#ifndef BUNDOR_UNPACK_UNPACK_SCAN_H_
#define BUNDOR_UNPACK_UNPACK_SCAN_H_

#include <string>
#include <vector>

namespace bundor {

class Config;

// True when the extension of the name (its first three characters after the
// last dot) begins with a day of the week: SU, MO, TU, WE, TH, FR or SA, in
// any case. A name without a dot is no bundle name.
bool IsBundleName(const std::string& name);

// The full paths of the bundles in IncomingDir, in the directory's own
// order: plain files (not hidden, not directories) with a bundle name that
// no NOUNPACK mask excludes. Only regular files, examined without following
// links, are bundles: a link, FIFO or device with a bundle name is left
// alone with a "!" line.
std::vector<std::string> ScanBundles(const Config& config);

}  // namespace bundor

#endif  // BUNDOR_UNPACK_UNPACK_SCAN_H_
