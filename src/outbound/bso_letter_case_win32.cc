#include "outbound/bso_area.h"

namespace bundor {

// The file system ignores case; the names keep their traditional form.
BsoLetterCase DefaultBsoLetterCase() { return BsoLetterCase::kUpper; }

}  // namespace bundor
