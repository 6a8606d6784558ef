#include "outbound/flow_file_area.h"

#include <cstdint>
#include <utility>

#include "outbound/flow_file.h"
#include "support/files.h"
#include "support/paths.h"
#include "support/platform/platform.h"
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
  return FlowFileOfBase(BaseName(address), flavour);
}

// The base name is looked up on disk, so those who need the flow files of
// several flavours build it once.
std::string FlowFileArea::FlowFileOfBase(const std::string& base,
                                         Flavour flavour) const {
  return CutText(base + FlowSuffix(flavour));
}

std::string FlowFileArea::PlainFlagName(const DomainAddress& address) const {
  return CutText(BaseName(address) + flag_suffixes_.front());
}

FlagResult FlowFileArea::SetBusyFlag(const DomainAddress& address,
                                     bool create) {
  if (!create) {
    const std::string flag = TakeOwnBusyFlag(address);
    return OwnBusyFlagErased(address, flag,
                             flag.empty() ? 0 : RemoveFile(flag));
  }
  PrepareAddress(address);
  const std::string plain = PlainFlagName(address);
  // The creation fails on a flag in any letter case, so the name on disk
  // only matters for a flag this object holds already.
  const std::string flag =
      busy_flags_.Owns(plain) ? ExistingName(plain) : plain;
  const FlagResult result = busy_flags_.Create(flag);
  if (result == FlagResult::kCreated) {
    kept_flow_.Hold(address);
    created_flags_[plain] = flag;
  }
  return result;
}

// A flag created here goes by the name it was created under, which needs
// no lookup. Should it be gone, the name on disk decides, as for any flag:
// a flag of another program in another letter case then stays.
std::string FlowFileArea::TakeCreatedFlag(const std::string& plain) {
  const auto created = created_flags_.find(plain);
  if (created == created_flags_.end()) return "";
  const std::string flag = created->second;
  created_flags_.erase(created);
  return busy_flags_.Owns(flag) ? flag : "";
}

std::string FlowFileArea::TakeOwnBusyFlag(const DomainAddress& address) {
  PrepareAddress(address);
  if (kept_flow_.Holds(address)) kept_flow_.Release();
  return TakeCreatedFlag(PlainFlagName(address));
}

FlagResult FlowFileArea::OwnBusyFlagErased(const DomainAddress& address,
                                           const std::string& flag, int rc) {
  if (!flag.empty() && busy_flags_.ErasedOwn(flag, rc)) {
    return FlagResult::kRemoved;
  }
  // Another program's flag in another letter case is addressed by its name
  // on disk.
  return busy_flags_.Erase(ExistingName(PlainFlagName(address)));
}

StaleFlag FlowFileArea::RemoveStaleBusyFlag(const DomainAddress& address) {
  StaleFlag stale{""};
  // A flag that is not there is not stale either.
  if (LookUpExistingName(PlainFlagName(address), &stale.path)) {
    stale.pid = busy_flags_.RemoveStale(stale.path);
  }
  return stale;
}

std::vector<StaleFlag> FlowFileArea::RemoveStaleBusyFlagsIn(
    const std::string& directory) {
  const std::string suffix = "." + UpperString(flag_suffixes_.front());
  std::vector<std::string> flags;
  {
    DirSearch search;
    DirEntry entry;
    for (int rc = search.First(AddBackslash(directory) + "*.*", kAllEntriesMask,
                               &entry);
         rc == 0; rc = search.Next(&entry)) {
      const std::string name = UpperString(entry.name);
      if ((entry.attributes & kAttrDirectory) == 0 &&
          name.size() > suffix.size() &&
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) ==
              0) {
        flags.push_back(AddBackslash(directory) + entry.name);
      }
    }
  }
  std::vector<StaleFlag> removed;
  for (const std::string& flag : flags) {
    StaleFlag stale{flag};
    stale.pid = busy_flags_.RemoveStale(flag);
    if (stale.pid != 0) removed.push_back(std::move(stale));
  }
  return removed;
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
                               uint8_t send_mark, FlowSync sync) {
  PrepareAddress(address);
  const bool kept = kept_flow_.Holds(address) && kept_flow_.Unchanged(flavour);
  const int rc =
      AppendFlowLine(FlowFileName(address, flavour), send_mark, file, sync);
  if (kept && rc == 0) {
    kept_flow_.Appended(flavour, send_mark, file);
  } else {
    kept_flow_.Forget();
  }
  return rc;
}

void FlowFileArea::ReadFlow(const DomainAddress& address,
                            FlowEntryList* entries) {
  const bool held = kept_flow_.Holds(address);
  if (held && kept_flow_.Read(entries)) return;
  const std::string base = BaseName(address);
  std::vector<std::string> paths;
  for (Flavour flavour : kFlavourOrder) {
    paths.push_back(FlowFileOfBase(base, flavour));
  }
  if (held) {
    kept_flow_.ReadAnew(paths, entries);
    return;
  }
  for (size_t i = 0; i < paths.size(); ++i) {
    ReadFlowFile(paths[i], kFlavourOrder[i], entries);
  }
}

void FlowFileArea::ReadFlowAnew(const DomainAddress& address,
                                FlowEntryList* entries) {
  kept_flow_.Forget();
  ReadFlow(address, entries);
}

void FlowFileArea::WriteFlow(const DomainAddress& address,
                             const FlowEntryList& entries) {
  // Read anew after the rewrite, which may have failed for some files.
  kept_flow_.Forget();
  PrepareAddress(address);
  const std::string base = BaseName(address);
  for (Flavour flavour : kFlavourOrder) {
    RewriteFlowNoted(FlowFileOfBase(base, flavour), entries, flavour);
  }
}

}  // namespace bundor
