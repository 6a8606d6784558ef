/*
 * Answers the queries made of the loaded configuration: domains by zone or name, a destination's
 * naming data, and per-address rules from the destination map. A destination takes its zone's
 * domain, unless FourDCompatible is set or no domain lists the zone; then it takes DefaultDomain.
 * FillDomainAddress copies that domain's name and outbound into the address. RulesFor hands out
 * copies for lookups, while FindOrCreateDestination inserts resolved records that keep their place
 * in the map.
 */
#include "config/config.h"

#include <algorithm>
#include <utility>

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
  // at() throws std::out_of_range for a mode past the array instead of reading beyond it.
  return roots_.at(static_cast<size_t>(mode));
}

const std::optional<std::string>& Config::Root(OutboundMode mode) const {
  return roots_.at(static_cast<size_t>(mode));
}

const Domain* Config::FindDomainByZone(int32_t zone) const {
  // Domains are searched in definition order, so a zone listed by two domains belongs to the
  // first.
  for (const std::unique_ptr<Domain>& domain : Domains) {
    const std::vector<int32_t>& zones = domain->Zones;
    if (std::find(zones.begin(), zones.end(), zone) != zones.end()) {
      return domain.get();
    }
  }
  return nullptr;
}

const Domain* Config::FindDomainByName(const std::string& name) const {
  // Both sides are upper-cased, so "FidoNet" finds a domain named "fidonet".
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
  // Without a domain, the naming fields keep DomainAddress's own defaults.
  if (domain == nullptr) return result;
  // A 45-character domain name keeps only its first 40 characters.
  result.DomainName = domain->Name.substr(0, kMaxDomainAddressName);
  // A domain with no outbound of its own uses its name as the outbound name.
  const std::string& outbound =
      domain->Outbound.has_value() ? *domain->Outbound : domain->Name;
  result.OutboundName = outbound.substr(0, kMaxDomainAddressName);
  result.MainZone = domain->MainZone;
  return result;
}

void Config::ResolveDestination(Destination* destination) const {
  const Domain* domain = FindDomainByZone(destination->Address.Zone);
  // DefaultDomain may itself be nullptr, which leaves the naming defaults in place.
  if (FourDCompatible || domain == nullptr) domain = DefaultDomain;
  destination->Domain = domain;
  destination->DomainAddress = FillDomainAddress(destination->Address, domain);
}

Destination Config::RulesFor(const FtnAddress& address) const {
  DestinationMap::const_iterator found = Destinations.find(address);
  // The record is returned as a copy, so the caller's changes never reach the map.
  if (found != Destinations.end()) return found->second;
  Destination fresh;
  fresh.Address = address;
  ResolveDestination(&fresh);
  return fresh;
}

Destination* Config::FindOrCreateDestination(const FtnAddress& address,
                                             bool create) {
  DestinationMap::iterator found = Destinations.find(address);
  if (found != Destinations.end()) return &found->second;
  if (!create) return nullptr;
  // The lookup above missed, so RulesFor builds a fresh resolved record. Inserting it into the map
  // leaves existing pointers valid.
  return &Destinations.emplace(address, RulesFor(address)).first->second;
}

void Config::EnableAllPacking() {
  for (auto& entry : Destinations) entry.second.PackEnabled = true;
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
  // The name comes from the Domain pointer, so a destination that was never resolved shows
  // "unknown".
  return CutText(FormatAddress(destination.Address) + "@" + domain);
}

bool Config::IsNoUnpack(const std::string& file_name) const {
  // The directory is dropped before upper-casing: "/in/bundle.su0" is tested as "BUNDLE.SU0"
  // against the upper-cased masks.
  const std::string name = UpperString(NameWithoutDirectory(file_name));
  for (const std::string& mask : NoUnpackMasks) {
    if (WildcardMatch(name, mask)) return true;
  }
  return false;
}

// A quiet console also silences archivers, even when Quiet is not set.
std::string Config::QuietRedirection() const {
  // A quiet run says only what went wrong; an archiver's chatter is not.
  return Quiet || IsQuietConsole() ? ThisBuild().null_redirection : "";
}

}  // namespace bundor
