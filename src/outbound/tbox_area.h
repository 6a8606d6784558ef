// T-Mail file boxes (TBOX and TLBOX modes): one directory per address with
// a base-32 name (024SS001.00) and a second one for Hold (024SS001.00H).
#ifndef BUNDOR_OUTBOUND_TBOX_AREA_H_
#define BUNDOR_OUTBOUND_TBOX_AREA_H_

#include <string>

#include "outbound/box_area.h"

namespace bundor {

class TBoxArea final : public BoxArea {
 public:
  explicit TBoxArea(const std::string& root_path);

  // Only Normal and Hold have boxes; Immediate, Crash and Direct bundles
  // lie in the Normal box.
  bool HasBox(bundor::Flavour flavour) const override;

  std::string DirectoryFor(const DomainAddress& address,
                           bundor::Flavour flavour) const override;
};

}  // namespace bundor

#endif  // BUNDOR_OUTBOUND_TBOX_AREA_H_
