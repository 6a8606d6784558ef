// Long (Brake-style) file boxes: one directory per address and flavour,
// named from the domain, the decimal address and the flavour word
// (fidonet.2.5020.1.0.Normal). The mailer sends whatever lies in a box.
#ifndef BUNDOR_OUTBOUND_LONG_BOX_AREA_H_
#define BUNDOR_OUTBOUND_LONG_BOX_AREA_H_

#include <string>

#include "outbound/box_area.h"

namespace bundor {

class LongBoxArea final : public BoxArea {
 public:
  explicit LongBoxArea(const std::string& root_path);

  // Every flavour has a box of its own.
  bool HasBox(bundor::Flavour flavour) const override;

  std::string DirectoryFor(const DomainAddress& address,
                           bundor::Flavour flavour) const override;
};

}  // namespace bundor

#endif  // BUNDOR_OUTBOUND_LONG_BOX_AREA_H_
