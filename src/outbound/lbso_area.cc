/*
 * Names the LBSO layout, where every address's flow files and its "Busy" flag lie directly in the
 * root, under the decimal address name plus the flavour word and ".List".
 */
#include "outbound/lbso_area.h"

#include "support/paths.h"
#include "support/platform/platform.h"
#include "support/text.h"

namespace bundor {

LbsoArea::LbsoArea(const std::string& root_path)
    : FlowFileArea(root_path, {"Busy"}) {}

std::string LbsoArea::BaseName(const DomainAddress& address) const {
  return NameOnDisk(
      CutText(AddBackslash(Root()) + DecimalAddressName(address) + "."));
}

// Neither the address nor the flavour is used: one directory serves them all.
std::string LbsoArea::DirectoryFor(const DomainAddress&, Flavour) const {
  return NameOnDisk(AddBackslash(Root()));
}

std::string LbsoArea::FlowSuffix(Flavour flavour) const {
  return std::string(FlavourWord(flavour)) + ".List";
}

}  // namespace bundor
