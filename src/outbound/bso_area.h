// The BSO ("Binkley-style") outbound: zone directories per domain with a
// hexadecimal zone suffix, point subdirectories, flow files named by
// flavour letters, and BSY/CSY busy flags beside them.
#ifndef BUNDOR_OUTBOUND_BSO_AREA_H_
#define BUNDOR_OUTBOUND_BSO_AREA_H_

#include <string>

#include "outbound/flow_file_area.h"

namespace bundor {

// The letter case of the names that the BSO layout builds from an address
// (zone suffix, net/node, ".pnt", point directory, flag and flow extensions).
enum class BsoLetterCase {
  kUpper,  // as the DOS-family file systems show them: 139C0001.FLO
  kLower,  // what mailers on case-sensitive file systems use: 139c0001.flo
};

// The letter case the running build uses for BSO names.
BsoLetterCase DefaultBsoLetterCase();

class BsoArea final : public FlowFileArea {
 public:
  // Builds the outbound rooted at the path with the build's letter case.
  explicit BsoArea(const std::string& root_path);
  BsoArea(const std::string& root_path, BsoLetterCase letter_case);

  BsoLetterCase LetterCase() const { return letter_case_; }

  // The BSO base name: the zone directory of the domain, net and node in
  // hexadecimal, and the point directory of a point.
  std::string BaseName(const DomainAddress& address) const override;
  std::string DirectoryFor(const DomainAddress& address,
                           bundor::Flavour flavour) const override;

 private:
  // Flavour letter + "LO".
  std::string FlowSuffix(bundor::Flavour flavour) const override;
  // The zone or point directory may not exist yet.
  void PrepareAddress(const DomainAddress& address) override;
  // The text in the letter case of this outbound.
  std::string Cased(const std::string& text) const;

  BsoLetterCase letter_case_;
};

}  // namespace bundor

#endif  // BUNDOR_OUTBOUND_BSO_AREA_H_
