// The outbound layouts of file boxes (LBOX, TBOX, TLBOX): a directory per
// address and flavour whose contents the mailer sends as they lie, with no
// flow files and no busy flags. A layout only says which flavours have a
// box of their own and how a box is named.
#ifndef BUNDOR_OUTBOUND_BOX_AREA_H_
#define BUNDOR_OUTBOUND_BOX_AREA_H_

#include <string>

#include "outbound/outbound_area.h"

namespace bundor {

class BoxArea : public OutboundArea {
 public:
  // True when the flavour has a box of its own; the bundles of the others
  // lie in the box that DirectoryFor gives them.
  virtual bool HasBox(bundor::Flavour flavour) const = 0;
  bundor::Flavour ListedFlavour(bundor::Flavour flavour) const override;

  // Lists the files of every box of the address.
  void ReadFlow(const DomainAddress& address, FlowEntryList* entries) override;

 protected:
  explicit BoxArea(const std::string& root_path);
};

}  // namespace bundor

#endif  // BUNDOR_OUTBOUND_BOX_AREA_H_
