#include "outbound/flow_file_area.h"

#include <cstdint>
#include <utility>

#include "outbound/flow_file.h"
#include "support/files.h"
#include "support/paths.h"
#include "support/text.h"

namespace bundor {

namespace {

constexpr uint32_t kFlowFileCapabilities = kCapBusyFlags | kCapFlowOnNewBundle |
                                           kCapRemoveFromFlow |
                                           kCapBundleNames | kCapRewriteFlow;

}  // namespace

FlowFileArea::FlowFileArea(const std::string& root_path,
                           std::vector<std::string> flag_suffixes)
    : OutboundArea(root_path, kFlowFileCapabilities),
      flag_suffixes_(std::move(flag_suffixes)) {}

void FlowFileArea::PrepareAddress(const DomainAddress&) {}

std::string FlowFileArea::FlowFileName(const DomainAddress& address,
                                       Flavour flavour) const {
  return CutText(BaseName(address) + FlowSuffix(flavour));
}

std::string FlowFileArea::BusyFlagName(const DomainAddress& address) const {
  // Another program's flag in another letter case is addressed by its
  // name on disk.
  return ExistingName(CutText(BaseName(address) + flag_suffixes_.front()));
}

FlagResult FlowFileArea::SetBusyFlag(const DomainAddress& address,
                                     bool create) {
  PrepareAddress(address);
  const std::string flag = BusyFlagName(address);
  return create ? busy_flags_.Create(flag) : busy_flags_.Erase(flag);
}

StaleFlag FlowFileArea::RemoveStaleBusyFlag(const DomainAddress& address) {
  StaleFlag stale{BusyFlagName(address)};
  stale.pid = busy_flags_.RemoveStale(stale.path);
  return stale;
}

bool FlowFileArea::IsBusy(const DomainAddress& address) {
  const std::string base = BaseName(address);
  for (const std::string& suffix : flag_suffixes_) {
    if (FileExists(CutText(base + suffix))) return true;
  }
  return false;
}

int FlowFileArea::AppendToFlow(const DomainAddress& address,
                               const std::string& file, Flavour flavour,
                               uint8_t send_mark) {
  PrepareAddress(address);
  return AppendFlowLine(FlowFileName(address, flavour), send_mark, file);
}

void FlowFileArea::ReadFlow(const DomainAddress& address,
                            FlowEntryList* entries) {
  for (Flavour flavour : kFlavourOrder) {
    ReadFlowFile(FlowFileName(address, flavour), flavour, entries);
  }
}

void FlowFileArea::WriteFlow(const DomainAddress& address,
                             const FlowEntryList& entries) {
  PrepareAddress(address);
  for (Flavour flavour : kFlavourOrder) {
    RewriteFlowNoted(FlowFileName(address, flavour), entries, flavour);
  }
}

}  // namespace bundor
