/*
 * Fills the layout table and answers lookups over it. Each row's make pointer is an instance of
 * the Make template, which builds that row's outbound class on the given root, so callers get an
 * OutboundArea without naming the class. FindLayout, ModeName and ParseModeName scan the rows in
 * table order. ModeName falls back to an empty string for a value with no row.
 */
#include "outbound/outbound_layout.h"

#include "outbound/bso_area.h"
#include "outbound/lbso_area.h"
#include "outbound/long_box_area.h"
#include "outbound/outbound_area.h"
#include "outbound/tbox_area.h"
#include "support/platform/platform.h"

namespace bundor {

namespace {

template <typename Area>
std::unique_ptr<OutboundArea> Make(const std::string& root) {
  return std::make_unique<Area>(root);
}

}  // namespace

// TBOX and TLBOX name their boxes alike; only the keyword of the root
// tells them apart.
const OutboundLayout kOutboundLayouts[kModeCount] = {
    {OutboundMode::kBso, "BSO", "BSOROOT", &Make<BsoArea>},
    {OutboundMode::kTbox, "TBOX", "TBOXES", &Make<TBoxArea>},
    {OutboundMode::kLbso, "LBSO", "LBSOROOT", &Make<LbsoArea>},
    {OutboundMode::kLbox, "LBOX", "LONGBOXES", &Make<LongBoxArea>},
    {OutboundMode::kTlbox, "TLBOX", "TLBOXES", &Make<TBoxArea>},
};

const OutboundLayout* FindLayout(OutboundMode mode) {
  for (const OutboundLayout& layout : kOutboundLayouts) {
    if (layout.mode == mode) return &layout;
  }
  return nullptr;
}

const char* ModeName(OutboundMode mode) {
  const OutboundLayout* layout = FindLayout(mode);
  return layout != nullptr ? layout->name : "";
}

// Compares whole strings, so lower case or extra blanks fail, and *mode is written only on a
// match.
bool ParseModeName(const std::string& upper_name, OutboundMode* mode) {
  for (const OutboundLayout& layout : kOutboundLayouts) {
    if (upper_name == layout.name) {
      *mode = layout.mode;
      return true;
    }
  }
  return false;
}

std::string UnsupportedModeLine(const BuildConstants& build,
                                OutboundMode mode) {
  return std::string(ModeName(mode)) + " is not supported in Bundor/" +
         build.platform_tag + kLineEnd;
}

}  // namespace bundor
