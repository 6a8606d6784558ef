#include "config/config.h"

#include <algorithm>
#include <utility>

#include "outbound/flow_file_area.h"
#include "support/console.h"
#include "support/paths.h"
#include "support/text.h"
#include "support/wildcard.h"

namespace bundor {

namespace {

// Domain and outbound names in a DomainAddress are limited, as the outbound
// names built from them are.
constexpr size_t kMaxDomainAddressName = 40;

// The part of a path after its last separator.
std::string NameWithoutDirectory(const std::string& path) {
  return path.substr(FileNameStart(path));
}

}  // namespace

Config::Config() = default;
Config::~Config() = default;

std::optional<std::string>& Config::Root(OutboundMode mode) {
  return roots_.at(static_cast<size_t>(mode));
}

const std::optional<std::string>& Config::Root(OutboundMode mode) const {
  return roots_.at(static_cast<size_t>(mode));
}

std::unique_ptr<OutboundArea>& Config::Outbound(OutboundMode mode) {
  return outbounds_.at(static_cast<size_t>(mode));
}

const std::unique_ptr<OutboundArea>& Config::Outbound(OutboundMode mode) const {
  return outbounds_.at(static_cast<size_t>(mode));
}

const Domain* Config::FindDomainByZone(int32_t zone) const {
  for (const std::unique_ptr<Domain>& domain : Domains) {
    const std::vector<int32_t>& zones = domain->Zones;
    if (std::find(zones.begin(), zones.end(), zone) != zones.end()) {
      return domain.get();
    }
  }
  return nullptr;
}

const Domain* Config::FindDomainByName(const std::string& name) const {
  const std::string wanted = UpperString(name);
  for (const std::unique_ptr<Domain>& domain : Domains) {
    if (UpperString(domain->Name) == wanted) return domain.get();
  }
  return nullptr;
}

DomainAddress Config::FillDomainAddress(const FtnAddress& address,
                                        const Domain* domain) {
  DomainAddress result;
  result.Address = address;
  if (domain == nullptr) return result;
  result.DomainName = domain->Name.substr(0, kMaxDomainAddressName);
  const std::string& outbound =
      domain->Outbound.has_value() ? *domain->Outbound : domain->Name;
  result.OutboundName = outbound.substr(0, kMaxDomainAddressName);
  result.MainZone = domain->MainZone;
  return result;
}

void Config::ResolveDestination(Destination* destination) const {
  const Domain* domain = FindDomainByZone(destination->Address.Zone);
  if (FourDCompatible || domain == nullptr) domain = DefaultDomain;
  destination->Domain = domain;
  destination->DomainAddress = FillDomainAddress(destination->Address, domain);
}

Destination* Config::FindOrCreateDestination(const FtnAddress& address,
                                             bool create) {
  DestinationMap::iterator found = Destinations.find(address);
  if (found != Destinations.end()) return &found->second;
  if (!create) return nullptr;
  Destination fresh;
  fresh.Address = address;
  ResolveDestination(&fresh);
  return &Destinations.emplace(address, std::move(fresh)).first->second;
}

void Config::EnableAllPacking() {
  for (auto& entry : Destinations) entry.second.PackEnabled = true;
}

bool Config::FirstTelling(const std::string& problem) const {
  return ToldProblems.insert(problem).second;
}

Flavour Config::EffectiveFlavour(const Destination& destination) const {
  return destination.Flavour == Flavour::kNotSet ? DefaultFlavour
                                                 : destination.Flavour;
}

const ArchiverDef* Config::EffectiveArchiver(
    const Destination& destination) const {
  return destination.Archiver != nullptr ? destination.Archiver
                                         : DefaultArchiver;
}

std::string Config::DestinationText(const Destination& destination) {
  const std::string domain =
      destination.Domain != nullptr ? destination.Domain->Name : "unknown";
  return CutText(FormatAddress(destination.Address) + "@" + domain);
}

bool Config::IsNoUnpack(const std::string& file_name) const {
  const std::string name = UpperString(NameWithoutDirectory(file_name));
  for (const std::string& mask : NoUnpackMasks) {
    if (WildcardMatch(name, mask)) return true;
  }
  return false;
}

std::string Config::QuietRedirection() const {
  // A quiet run says only what went wrong; an archiver's chatter is not.
  return Quiet || IsQuietConsole() ? ThisBuild().null_redirection : "";
}

std::vector<FlowFileArea*> Config::BusyFlagOutbounds() const {
  std::vector<FlowFileArea*> outbounds;
  if (IgnoreBsy) return outbounds;
  // In mode order: BSO before LBSO.
  for (const std::unique_ptr<OutboundArea>& area : outbounds_) {
    if (area == nullptr || (area->Capabilities() & kCapBusyFlags) == 0) {
      continue;
    }
    FlowFileArea* flags = area->FlowFiles();
    if (flags != nullptr) outbounds.push_back(flags);
  }
  return outbounds;
}

bool Config::IsDestinationBusy(const Destination& destination) {
  for (FlowFileArea* area : BusyFlagOutbounds()) {
    if (area->IsBusy(destination.DomainAddress)) return true;
  }
  return false;
}

bool Config::SetDestinationBusy(const Destination& destination) {
  std::vector<FlowFileArea*> created;
  for (FlowFileArea* area : BusyFlagOutbounds()) {
    FlagResult result = area->SetBusyFlag(destination.DomainAddress, true);
    if (result == FlagResult::kCreated) created.push_back(area);
    if (result != FlagResult::kBusy) continue;
    // Another program took the destination between the test and the
    // creation: give back only what this call created.
    for (FlowFileArea* ours : created) {
      ours->SetBusyFlag(destination.DomainAddress, false);
    }
    return false;
  }
  return true;
}

std::vector<StaleFlag> Config::RemoveStaleBusyFlags(
    const Destination& destination) {
  std::vector<StaleFlag> removed;
  for (FlowFileArea* area : BusyFlagOutbounds()) {
    StaleFlag stale = area->RemoveStaleBusyFlag(destination.DomainAddress);
    if (stale.pid != 0) removed.push_back(std::move(stale));
  }
  return removed;
}

std::vector<StaleFlag> Config::RemoveStaleBusyFlagsIn(
    const std::string& directory) {
  std::vector<StaleFlag> removed;
  for (FlowFileArea* area : BusyFlagOutbounds()) {
    for (StaleFlag& stale : area->RemoveStaleBusyFlagsIn(directory)) {
      removed.push_back(std::move(stale));
    }
  }
  return removed;
}

std::vector<LeftFile> Config::TakeLeftFlagFiles() {
  std::vector<LeftFile> left;
  for (FlowFileArea* area : BusyFlagOutbounds()) {
    for (LeftFile& file : area->TakeLeftFlagFiles()) {
      left.push_back(std::move(file));
    }
  }
  return left;
}

bool Config::ClearDestinationBusy(const Destination& destination) {
  bool cleared = true;
  for (FlowFileArea* area : BusyFlagOutbounds()) {
    cleared = area->SetBusyFlag(destination.DomainAddress, false) !=
                  FlagResult::kFailed &&
              cleared;
  }
  return cleared;
}

}  // namespace bundor
