/*
 * Names T-Mail box directories from base-32 address fields. Normal and Hold get their own boxes,
 * and every other flavour shares the Normal box.
 */
#include "outbound/tbox_area.h"

#include "support/paths.h"
#include "support/platform/platform.h"
#include "support/text.h"

namespace bundor {

TBoxArea::TBoxArea(const std::string& root_path) : BoxArea(root_path) {}

bool TBoxArea::HasBox(Flavour flavour) const {
  return flavour == Flavour::kNormal || flavour == Flavour::kHold;
}

std::string TBoxArea::DirectoryFor(const DomainAddress& address,
                                   Flavour flavour) const {
  const FtnAddress& a = address.Address;
  // Zone, net, node and point take 2, 3, 3 and 2 base-32 digits, so 2:5020/1.0 gives 024SS001.00.
  std::string box = AddBackslash(Root()) + Base32(a.Zone, 2) +
                    Base32(a.Net, 3) + Base32(a.Node, 3) + "." +
                    Base32(a.Point, 2);
  if (flavour == Flavour::kHold) box += "H";
  // A box that exists in another letter case is that box.
  return NameOnDisk(CutText(AddBackslash(box)));
}

}  // namespace bundor
