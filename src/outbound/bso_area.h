// The BSO ("Binkley-style") outbound: zone directories per domain with a
// hexadecimal zone suffix, point subdirectories, flow files named by
// flavour letters, and BSY/CSY busy flags beside them.
#ifndef BUNDOR_OUTBOUND_BSO_AREA_H_
#define BUNDOR_OUTBOUND_BSO_AREA_H_

#include <string>

#include "outbound/busy_flags.h"
#include "outbound/outbound_area.h"

namespace bundor {

// The letter case of the names that the BSO layout builds from an address
// (zone suffix, net/node, ".pnt", point directory, flag and flow extensions).
enum class BsoLetterCase {
  kUpper,  // as the DOS-family file systems show them: 139C0001.FLO
  kLower,  // what mailers on case-sensitive file systems use: 139c0001.flo
};

// The letter case the running build uses for BSO names.
BsoLetterCase DefaultBsoLetterCase();

class BsoArea final : public OutboundArea {
 public:
  // Builds the outbound rooted at the path with the build's letter case.
  explicit BsoArea(const std::string& root_path);
  BsoArea(const std::string& root_path, BsoLetterCase letter_case);

  BsoLetterCase LetterCase() const { return letter_case_; }

  // The common prefix of the address's BSO file names; it ends in ".".
  std::string BsoBaseName(const DomainAddress& address) const;
  // The flow file of the address and flavour: base name + letter + "LO".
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
  // The text in the letter case of this outbound.
  std::string Cased(const std::string& text) const;

  BsoLetterCase letter_case_;
  BusyFlags busy_flags_;
};

}  // namespace bundor

#endif  // BUNDOR_OUTBOUND_BSO_AREA_H_
