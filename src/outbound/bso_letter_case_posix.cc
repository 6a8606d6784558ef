#include "outbound/bso_area.h"

namespace bundor {

// Mailers on case-sensitive file systems (binkd among them) build and look
// for BSO names in lower case only.
BsoLetterCase DefaultBsoLetterCase() { return BsoLetterCase::kLower; }

}  // namespace bundor
