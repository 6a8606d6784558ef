// The configuration of one run: what the main configuration file, the
// compress file and the command line establish, the per-address packing
// rules, and the queries that the commands make of them.
#ifndef BUNDOR_CONFIG_CONFIG_H_
#define BUNDOR_CONFIG_CONFIG_H_

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archivers/archiver_def.h"
#include "archivers/builtin_extract.h"
#include "config/domain.h"
#include "outbound/outbound_address.h"
#include "support/address.h"
#include "support/build.h"

namespace bundor {

// The rules of one destination address.
struct Destination {
  FtnAddress Address;                   // the key of the record
  bundor::DomainAddress DomainAddress;  // set by ResolveDestination
  bool PackEnabled = true;              // false after a NOPACK line
  bundor::Flavour Flavour = bundor::Flavour::kNotSet;
  const ArchiverDef* Archiver = nullptr;   // owned by Config::Archivers
  const bundor::Domain* Domain = nullptr;  // owned by Config::Domains
};

// The destinations by address; walking the map visits them in ascending
// address order (CompareAddresses). Records never move once inserted, so
// pointers to them stay valid for the whole run.
using DestinationMap = std::map<FtnAddress, Destination>;

// The loaded configuration, one per run. Fields carry the names the
// configuration keywords and the documentation use; every other part of
// the program reads them directly. Config owns everything it holds;
// DefaultArchiver, DefaultDomain and the Archiver and Domain of a
// Destination only refer to entries owned elsewhere in it. What a run finds
// and does (packets, outbound objects, busy flags, problems told) is kept
// by the run's own objects, never here.
class Config {
 public:
  Config();
  ~Config();
  Config(const Config&) = delete;
  Config& operator=(const Config&) = delete;

  // Files and directories. Directories are full paths ending in the
  // separator; an empty text is "not set".
  std::string ConfigFile;
  FtnAddress MainAddress;
  bundor::DomainAddress MainDomainAddress;
  std::optional<std::string> LogFile;
  std::optional<std::string> CompressFile;
  std::string IncomingDir;
  std::string UnpackDir;
  std::string PktDir;

  // Outbound mode. The configured outbound roots are Root(mode).
  OutboundMode Mode = OutboundMode::kBso;

  // Options.
  bool Quiet = false;
  bundor::NameFormat NameFormat = bundor::NameFormat::kCrc;
  bool FourDCompatible = false;
  int32_t MaxArchive = 0;  // bytes; 0 means no limit
  bool AddMode = false;
  std::optional<std::string> ParanoidalBox;  // stored only
  bool IgnoreBsy = false;
  SentBehavior BinkSentBehavior = SentBehavior::kKill;
  bool CreateUniqueIfLocked = false;
  bool CreateUniqueIfExhausted = false;
  bool TreatOutAsPkt = false;
  int32_t TreatOutAsPktLimit = 0;  // bytes
  // UNPACKWAIT: minutes a received bundle that does not read to its end
  // stays unchanged before it is set aside as damaged; until then it is
  // taken for a bundle still arriving.
  int32_t UnpackWaitMinutes = 15;
  // UNPACKLIMITS: what the extraction of one bundle may write.
  ExtractLimits UnpackLimits;
  const ArchiverDef* DefaultArchiver = nullptr;
  Flavour DefaultFlavour = Flavour::kImmediate;
  const bundor::Domain* DefaultDomain = nullptr;

  // Lists. Domains are held by pointer so that references to them stay
  // valid while more are added.
  std::vector<std::unique_ptr<bundor::Domain>> Domains;
  std::vector<std::string> NoUnpackMasks;  // upper-cased
  ArchiverList Archivers;
  DestinationMap Destinations;

  // The root configured for the layout of the mode (BSOROOT, TBOXES, ...).
  // The mode must be one of the layouts (FindLayout).
  std::optional<std::string>& Root(OutboundMode mode);
  const std::optional<std::string>& Root(OutboundMode mode) const;
  // Every mode's root, for the run's outbound objects (Outbounds).
  const OutboundRoots& Roots() const { return roots_; }

  // The first domain, in definition order, that lists the zone; nullptr
  // when none does.
  const bundor::Domain* FindDomainByZone(int32_t zone) const;
  // The first domain whose name equals `name` regardless of case.
  const bundor::Domain* FindDomainByName(const std::string& name) const;
  // The address with the naming data of its domain, or with "fidonet",
  // "outbound" and main zone 2 when `domain` is nullptr. Names are cut to
  // 40 characters.
  static bundor::DomainAddress FillDomainAddress(const FtnAddress& address,
                                                 const bundor::Domain* domain);
  // Sets the domain of the destination (its zone's, or DefaultDomain when
  // none lists it or FourDCompatible is set) and its DomainAddress.
  void ResolveDestination(Destination* destination) const;
  // The rules of the address: a copy of its destination record, or for an
  // address that no line names a fresh record, resolved. Takes O(log n).
  Destination RulesFor(const FtnAddress& address) const;
  // The destination of exactly this address. When there is none and
  // `create` is true, a new resolved one is inserted in address order;
  // otherwise nullptr. Takes O(log n).
  Destination* FindOrCreateDestination(const FtnAddress& address, bool create);
  // Sets PackEnabled on every destination present now (the -NP switch).
  void EnableAllPacking();

  // The destination's own flavour, else DefaultFlavour.
  Flavour EffectiveFlavour(const Destination& destination) const;
  // The destination's own archiver, else DefaultArchiver; may be nullptr.
  const ArchiverDef* EffectiveArchiver(const Destination& destination) const;
  // "<address>@<domain name>", or "<address>@unknown" without a domain.
  static std::string DestinationText(const Destination& destination);

  // True when the file name (its directory part is ignored), upper-cased,
  // fits one of NoUnpackMasks.
  bool IsNoUnpack(const std::string& file_name) const;
  // The build's redirection of output to the null device when Quiet, else
  // "". Appended without a space to archiver commands.
  std::string QuietRedirection() const;

 private:
  // By the value of OutboundMode.
  OutboundRoots roots_;
};

}  // namespace bundor

#endif  // BUNDOR_CONFIG_CONFIG_H_
