/*
 * Gives the box layouts their shared listing rules: a flavour without its own box is listed as
 * normal, and a flow read gathers the files of each box in kFlavourOrder.
 */
#include "outbound/box_area.h"

#include "outbound/flow_file.h"

namespace bundor {

BoxArea::BoxArea(const std::string& root_path)
    : OutboundArea(root_path, kCapBundleNames) {}

Flavour BoxArea::ListedFlavour(Flavour flavour) const {
  return HasBox(flavour) ? flavour : Flavour::kNormal;
}

void BoxArea::ReadFlow(const DomainAddress& address, FlowEntryList* entries) {
  for (Flavour flavour : kFlavourOrder) {
    if (HasBox(flavour)) {
      ReadBoxDirectory(DirectoryFor(address, flavour), flavour, entries);
    }
  }
}

}  // namespace bundor
