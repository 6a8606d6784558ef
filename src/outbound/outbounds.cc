/*
 * Keeps one outbound object per mode in an array indexed by the mode's value, and spreads
 * busy-flag work over every built outbound that reports kCapBusyFlags and gives a FlowFileArea.
 * Build fills the slots from the configured roots, and Choose sets the current object and whether
 * busy flags are ignored. Each busy-flag call then walks BusyFlagOutbounds in mode order.
 * TakeOwnBusyFlags and OwnBusyFlagsErased pair their vectors by that same order, so the set of
 * outbounds must not change between the two calls.
 */
#include "outbound/outbounds.h"

#include <utility>

#include "outbound/flow_file_area.h"
#include "outbound/outbound_layout.h"
#include "support/files.h"

namespace bundor {

Outbounds::Outbounds() = default;
Outbounds::~Outbounds() = default;

void Outbounds::Build(const OutboundRoots& roots, bool make_roots,
                      const std::string& log_file) {
  // A mode gets no new object when it has no root, when the build does not offer it, or when its
  // root is missing and `make_roots` is false; its slot then keeps whatever Put placed there.
  for (const OutboundLayout& layout : kOutboundLayouts) {
    const std::optional<std::string>& root =
        roots.at(static_cast<size_t>(layout.mode));
    if (root && IsModeSupported(ThisBuild(), layout.mode) &&
        (make_roots || FileExists(*root))) {
      if (make_roots) {
        MakeConfiguredDirectory(log_file, layout.root_keyword, *root);
      }
      Put(layout.mode, layout.make(*root));
    }
  }
}

void Outbounds::Choose(OutboundMode mode, bool ignore_busy_flags) {
  // at() throws std::out_of_range for a mode value of kModeCount or more. current_ is nullptr when
  // no object was built for the mode.
  current_ = areas_.at(static_cast<size_t>(mode)).get();
  ignore_busy_flags_ = ignore_busy_flags;
}

void Outbounds::Put(OutboundMode mode, std::unique_ptr<OutboundArea> area) {
  areas_.at(static_cast<size_t>(mode)) = std::move(area);
}

const OutboundArea* Outbounds::Of(OutboundMode mode) const {
  return areas_.at(static_cast<size_t>(mode)).get();
}

std::vector<FlowFileArea*> Outbounds::BusyFlagOutbounds() const {
  std::vector<FlowFileArea*> outbounds;
  // The empty list turns every busy call into a no-op: IsBusy gives false, while SetBusy and
  // ClearBusy give true.
  if (ignore_busy_flags_) return outbounds;
  // In mode order: BSO before LBSO.
  for (const std::unique_ptr<OutboundArea>& area : areas_) {
    // Skips modes with no object, outbounds without the busy-flag capability, and those whose
    // FlowFiles is nullptr.
    if (area == nullptr || (area->Capabilities() & kCapBusyFlags) == 0) {
      continue;
    }
    FlowFileArea* flags = area->FlowFiles();
    if (flags != nullptr) outbounds.push_back(flags);
  }
  return outbounds;
}

bool Outbounds::IsBusy(const DomainAddress& address) {
  for (FlowFileArea* area : BusyFlagOutbounds()) {
    if (area->IsBusy(address)) return true;
  }
  return false;
}

bool Outbounds::SetBusy(const DomainAddress& address) {
  std::vector<FlowFileArea*> created;
  for (FlowFileArea* area : BusyFlagOutbounds()) {
    FlagResult result = area->SetBusyFlag(address, true);
    // Only flags this call created go on the undo list; flags that already existed, or that could
    // not be written, stay out of it and are left alone.
    if (result == FlagResult::kCreated) created.push_back(area);
    // Any result other than kBusy, kFailed included, moves on to the next outbound. For example,
    // BSO kCreated followed by LBSO kBusy removes the BSO flag and returns false.
    if (result != FlagResult::kBusy) continue;
    // Another program took the address between the test and the
    // creation: give back only what this call created.
    for (FlowFileArea* ours : created) ours->SetBusyFlag(address, false);
    return false;
  }
  return true;
}

std::vector<StaleFlag> Outbounds::RemoveStaleBusyFlags(
    const DomainAddress& address) {
  std::vector<StaleFlag> removed;
  for (FlowFileArea* area : BusyFlagOutbounds()) {
    StaleFlag stale = area->RemoveStaleBusyFlag(address);
    // A pid of 0 means the outbound removed no flag.
    if (stale.pid != 0) removed.push_back(std::move(stale));
  }
  return removed;
}

std::vector<StaleFlag> Outbounds::RemoveStaleBusyFlagsIn(
    const std::string& directory) {
  std::vector<StaleFlag> removed;
  for (FlowFileArea* area : BusyFlagOutbounds()) {
    for (StaleFlag& stale : area->RemoveStaleBusyFlagsIn(directory)) {
      removed.push_back(std::move(stale));
    }
  }
  return removed;
}

std::vector<LeftFile> Outbounds::TakeLeftFlagFiles() {
  std::vector<LeftFile> left;
  for (FlowFileArea* area : BusyFlagOutbounds()) {
    for (LeftFile& file : area->TakeLeftFlagFiles()) {
      left.push_back(std::move(file));
    }
  }
  return left;
}

bool Outbounds::ClearBusy(const DomainAddress& address) {
  bool cleared = true;
  for (FlowFileArea* area : BusyFlagOutbounds()) {
    cleared =
        area->SetBusyFlag(address, false) != FlagResult::kFailed && cleared;
  }
  return cleared;
}

std::vector<std::string> Outbounds::TakeOwnBusyFlags(
    const DomainAddress& address) {
  std::vector<std::string> flags;
  for (FlowFileArea* area : BusyFlagOutbounds()) {
    flags.push_back(area->TakeOwnBusyFlag(address));
  }
  return flags;
}

bool Outbounds::OwnBusyFlagsErased(const DomainAddress& address,
                                   const std::vector<std::string>& flags,
                                   const std::vector<int>& errors) {
  bool cleared = true;
  std::size_t i = 0;
  for (FlowFileArea* area : BusyFlagOutbounds()) {
    // `flags` and `errors` are indexed in BusyFlagOutbounds order and must hold at least one
    // element per outbound that TakeOwnBusyFlags saw.
    cleared = area->OwnBusyFlagErased(address, flags[i], errors[i]) !=
                  FlagResult::kFailed &&
              cleared;
    ++i;
  }
  return cleared;
}

}  // namespace bundor
