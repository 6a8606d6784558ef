#include "outbound/long_box_area.h"

#include "support/paths.h"
#include "support/platform/platform.h"
#include "support/text.h"

namespace bundor {

LongBoxArea::LongBoxArea(const std::string& root_path) : BoxArea(root_path) {}

bool LongBoxArea::HasBox(Flavour) const { return true; }

std::string LongBoxArea::DirectoryFor(const DomainAddress& address,
                                      Flavour flavour) const {
  // A box that exists in another letter case is that box.
  return NameOnDisk(
      CutText(AddBackslash(AddBackslash(Root()) + DecimalAddressName(address) +
                           "." + FlavourWord(flavour))));
}

}  // namespace bundor
