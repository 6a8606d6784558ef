// The LBSO outbound: every file of every address in the root directory,
// named from the domain and the decimal address (fidonet.2.5020.1.0.*).
#ifndef BUNDOR_OUTBOUND_LBSO_AREA_H_
#define BUNDOR_OUTBOUND_LBSO_AREA_H_

#include <string>

#include "outbound/flow_file_area.h"

namespace bundor {

class LbsoArea final : public FlowFileArea {
 public:
  explicit LbsoArea(const std::string& root_path);

  // The LBSO base name: the domain and the decimal address in the root.
  std::string BaseName(const DomainAddress& address) const override;
  std::string DirectoryFor(const DomainAddress& address,
                           bundor::Flavour flavour) const override;

 private:
  // Flavour word + ".List".
  std::string FlowSuffix(bundor::Flavour flavour) const override;
};

}  // namespace bundor

#endif  // BUNDOR_OUTBOUND_LBSO_AREA_H_
