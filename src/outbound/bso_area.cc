#include "outbound/bso_area.h"

#include <cstdint>

#include "outbound/flow_file.h"
#include "support/build.h"
#include "support/files.h"
#include "support/numbers.h"
#include "support/paths.h"
#include "support/platform/platform.h"
#include "support/text.h"

namespace bundor {

namespace {

constexpr uint32_t kBsoCapabilities = kCapBusyFlags | kCapFlowOnNewBundle |
                                      kCapRemoveFromFlow | kCapBundleNames |
                                      kCapRewriteFlow;

// The outbound directory name when the domain gives none.
constexpr char kDefaultOutboundName[] = "OUTBOUND";

}  // namespace

BsoArea::BsoArea(const std::string& root_path)
    : BsoArea(root_path, DefaultBsoLetterCase()) {}

BsoArea::BsoArea(const std::string& root_path, BsoLetterCase letter_case)
    : OutboundArea(root_path, kBsoCapabilities), letter_case_(letter_case) {}

std::string BsoArea::Cased(const std::string& text) const {
  return letter_case_ == BsoLetterCase::kLower ? LowerString(text) : text;
}

std::string BsoArea::BsoBaseName(const DomainAddress& address) const {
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
  // on disk; what is missing is created under the name built here.
  return NameOnDisk(CutText(base + "."));
}

std::string BsoArea::FlowFileName(const DomainAddress& address,
                                  Flavour flavour) const {
  return CutText(BsoBaseName(address) +
                 Cased(std::string(FlavourLetter(flavour)) + "LO"));
}

std::string BsoArea::DirectoryFor(const DomainAddress& address, Flavour) const {
  return CutText(AddBackslash(ExtractDirectory(BsoBaseName(address))));
}

std::string BsoArea::BusyFlagName(const DomainAddress& address) const {
  // Another program's flag in another letter case is addressed by its
  // name on disk.
  return ExistingName(CutText(BsoBaseName(address) + Cased("BSY")));
}

FlagResult BsoArea::SetBusyFlag(const DomainAddress& address, bool create) {
  // The zone or point directory may not exist yet.
  EnsureDirectory(address, Flavour::kNormal);
  const std::string flag = BusyFlagName(address);
  return create ? busy_flags_.Create(flag) : busy_flags_.Erase(flag);
}

StaleFlag BsoArea::RemoveStaleBusyFlag(const DomainAddress& address) {
  StaleFlag stale{BusyFlagName(address)};
  stale.pid = busy_flags_.RemoveStale(stale.path);
  return stale;
}

bool BsoArea::IsBusy(const DomainAddress& address) {
  const std::string base = BsoBaseName(address);
  return FileExists(CutText(base + Cased("BSY"))) ||
         FileExists(CutText(base + Cased("CSY")));
}

int BsoArea::AppendToFlow(const DomainAddress& address, const std::string& file,
                          Flavour flavour, uint8_t send_mark) {
  EnsureDirectory(address, Flavour::kNormal);
  return AppendFlowLine(FlowFileName(address, flavour), send_mark, file);
}

void BsoArea::ReadFlow(const DomainAddress& address, FlowEntryList* entries) {
  for (Flavour flavour : kFlavourOrder) {
    ReadFlowFile(FlowFileName(address, flavour), flavour, entries);
  }
}

void BsoArea::WriteFlow(const DomainAddress& address,
                        const FlowEntryList& entries) {
  EnsureDirectory(address, Flavour::kNormal);
  for (Flavour flavour : kFlavourOrder) {
    RewriteFlowNoted(FlowFileName(address, flavour), entries, flavour);
  }
}

}  // namespace bundor
