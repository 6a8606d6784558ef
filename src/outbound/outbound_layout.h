// The outbound layouts, one row each: the value of OutboundMode, the name
// that MODE and -M give it, the configuration keyword of its root, and how
// its outbound object is made. The configuration, the start-up check and
// the command line loop over the rows, so that a new layout is a value of
// OutboundMode, a row here and its outbound class (a FlowFileArea or a
// BoxArea).
#ifndef BUNDOR_OUTBOUND_OUTBOUND_LAYOUT_H_
#define BUNDOR_OUTBOUND_OUTBOUND_LAYOUT_H_

#include <memory>
#include <string>

#include "support/build.h"

namespace bundor {

// The table names the modes and their keywords for the configuration; only
// the code that builds outbound objects needs their class.
class OutboundArea;

struct OutboundLayout {
  OutboundMode mode;
  // "BSO", "LBSO", "LBOX", "TBOX" or "TLBOX".
  const char* name;
  // The keyword that configures the root: "BSOROOT", "TBOXES", ...
  const char* root_keyword;
  // Builds the outbound object on the root, creating the root.
  std::unique_ptr<OutboundArea> (*make)(const std::string& root);
};

// Every layout once, in the order in which their objects are built.
extern const OutboundLayout kOutboundLayouts[kModeCount];

// The row of the mode; nullptr for a value outside the modes.
const OutboundLayout* FindLayout(OutboundMode mode);

// "BSO", "LBSO", "LBOX", "TBOX" or "TLBOX".
const char* ModeName(OutboundMode mode);

// Matches an upper-cased mode name exactly; false when it is none of them.
bool ParseModeName(const std::string& upper_name, OutboundMode* mode);

// The line the start-up check prints for a mode the build does not offer:
// "<MODE> is not supported in Bundor/<TAG>" and the line end.
std::string UnsupportedModeLine(const BuildConstants& build, OutboundMode mode);

}  // namespace bundor

#endif  // BUNDOR_OUTBOUND_OUTBOUND_LAYOUT_H_
