#include "outbound/lbso_area.h"

#include <cstdint>

#include "outbound/flow_file.h"
#include "support/files.h"
#include "support/numbers.h"
#include "support/paths.h"
#include "support/platform/platform.h"
#include "support/text.h"

namespace bundor {

namespace {

constexpr uint32_t kLbsoCapabilities = kCapBusyFlags | kCapFlowOnNewBundle |
                                       kCapRemoveFromFlow | kCapBundleNames |
                                       kCapRewriteFlow;

}  // namespace

LbsoArea::LbsoArea(const std::string& root_path)
    : OutboundArea(root_path, kLbsoCapabilities) {}

std::string LbsoArea::LbsoBaseName(const DomainAddress& address) const {
  return NameOnDisk(
      CutText(AddBackslash(Root()) + DecimalAddressName(address) + "."));
}

std::string LbsoArea::FlowFileName(const DomainAddress& address,
                                   Flavour flavour) const {
  return CutText(LbsoBaseName(address) + FlavourWord(flavour) + ".List");
}

std::string LbsoArea::DirectoryFor(const DomainAddress&, Flavour) const {
  return NameOnDisk(AddBackslash(Root()));
}

FlagResult LbsoArea::SetBusyFlag(const DomainAddress& address, bool create) {
  const std::string flag =
      ExistingName(CutText(LbsoBaseName(address) + "Busy"));
  return create ? busy_flags_.Create(flag) : busy_flags_.Erase(flag);
}

bool LbsoArea::IsBusy(const DomainAddress& address) {
  return FileExists(CutText(LbsoBaseName(address) + "Busy"));
}

int LbsoArea::AppendToFlow(const DomainAddress& address,
                           const std::string& file, Flavour flavour,
                           uint8_t send_mark) {
  return AppendFlowLine(FlowFileName(address, flavour), send_mark, file);
}

void LbsoArea::ReadFlow(const DomainAddress& address, FlowEntryList* entries) {
  for (Flavour flavour : kFlavourOrder) {
    ReadFlowFile(FlowFileName(address, flavour), flavour, entries);
  }
}

void LbsoArea::WriteFlow(const DomainAddress& address,
                         const FlowEntryList& entries) {
  for (Flavour flavour : kFlavourOrder) {
    const std::string flow = FlowFileName(address, flavour);
    bool owner_kept = true;
    (void)RewriteFlowFile(flow, entries, flavour, &owner_kept);
    if (!owner_kept) NoteOwnerNotKept(flow);
  }
}

}  // namespace bundor
