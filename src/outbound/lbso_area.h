// The LBSO outbound: every file of every address in the root directory,
// named from the domain and the decimal address (fidonet.2.5020.1.0.*).
#ifndef BUNDOR_OUTBOUND_LBSO_AREA_H_
#define BUNDOR_OUTBOUND_LBSO_AREA_H_

#include <string>

#include "outbound/busy_flags.h"
#include "outbound/outbound_area.h"

namespace bundor {

class LbsoArea final : public OutboundArea {
 public:
  explicit LbsoArea(const std::string& root_path);

  // The common prefix of the address's LBSO file names; it ends in ".".
  std::string LbsoBaseName(const DomainAddress& address) const;
  // The flow file of the address and flavour: base name + word + ".List".
  std::string FlowFileName(const DomainAddress& address,
                           bundor::Flavour flavour) const;

  std::string DirectoryFor(const DomainAddress& address,
                           bundor::Flavour flavour) const override;
  FlagResult SetBusyFlag(const DomainAddress& address, bool create) override;
  bool IsBusy(const DomainAddress& address) override;
  StaleFlag RemoveStaleBusyFlag(const DomainAddress& address) override;
  int AppendToFlow(const DomainAddress& address, const std::string& file,
                   bundor::Flavour flavour, uint8_t send_mark) override;
  void ReadFlow(const DomainAddress& address, FlowEntryList* entries) override;
  void WriteFlow(const DomainAddress& address,
                 const FlowEntryList& entries) override;

 private:
  // The flag that the packer writes for the address.
  std::string BusyFlagName(const DomainAddress& address) const;
  BusyFlags busy_flags_;
};

}  // namespace bundor

#endif  // BUNDOR_OUTBOUND_LBSO_AREA_H_
