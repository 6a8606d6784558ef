#include "outbound/bso_area.h"

#include <cstdint>

#include "support/build.h"
#include "support/numbers.h"
#include "support/paths.h"
#include "support/platform/platform.h"
#include "support/text.h"

namespace bundor {

namespace {

// The outbound directory name when the domain gives none.
constexpr char kDefaultOutboundName[] = "OUTBOUND";

std::string CasedText(BsoLetterCase letter_case, const std::string& text) {
  return letter_case == BsoLetterCase::kLower ? LowerString(text) : text;
}

}  // namespace

BsoArea::BsoArea(const std::string& root_path)
    : BsoArea(root_path, DefaultBsoLetterCase()) {}

BsoArea::BsoArea(const std::string& root_path, BsoLetterCase letter_case)
    : FlowFileArea(
          root_path,
          // The packer writes BSY flags; mailers also write CSY.
          {CasedText(letter_case, "BSY"), CasedText(letter_case, "CSY")}),
      letter_case_(letter_case) {}

std::string BsoArea::Cased(const std::string& text) const {
  return CasedText(letter_case_, text);
}

std::string BsoArea::BaseName(const DomainAddress& address) const {
  const FtnAddress& a = address.Address;
  std::string base = AddBackslash(Root()) + (address.OutboundName.empty()
                                                 ? kDefaultOutboundName
                                                 : address.OutboundName);
  // The zone of the main zone has no suffix; an outbound name with an
  // extension (OUT.BND) then loses it. The suffix keeps every digit of the
  // zone: cut to three, zone 4097 would share zone 1's directory.
  std::string suffix;
  if (static_cast<int32_t>(a.Zone) != address.MainZone) {
    suffix = Cased(HexAtLeast3(static_cast<uint16_t>(a.Zone)));
  }
  base = ForceExtension(base, suffix);
  if (!base.empty() && base.back() == '.') base.pop_back();
  base = AddBackslash(base) + Cased(HexWord(static_cast<uint16_t>(a.Net)) +
                                    HexWord(static_cast<uint16_t>(a.Node)));
  if (a.Point != 0) {
    base += Cased(".PNT") + ThisBuild().path_separator +
            Cased(HexLong(static_cast<uint32_t>(int32_t{a.Point})));
  }
  // Existing zone, net/node and point directories keep the case they have
  // on disk; what is missing is created under the name built here. The
  // base itself names no file, so only its directory is looked up.
  const std::string built = CutText(base + ".");
  return AddBackslash(NameOnDisk(ExtractDirectory(built))) +
         ExtractFileName(built);
}

std::string BsoArea::DirectoryFor(const DomainAddress& address, Flavour) const {
  return CutText(AddBackslash(ExtractDirectory(BaseName(address))));
}

std::string BsoArea::FlowSuffix(Flavour flavour) const {
  return Cased(std::string(FlavourLetter(flavour)) + "LO");
}

void BsoArea::PrepareAddress(const DomainAddress& address) {
  EnsureDirectory(address, Flavour::kNormal);
}

}  // namespace bundor
