#include "pack/pack.h"

#include <set>
#include <string>

#include "archivers/archiver_run.h"
#include "config/config.h"
#include "outbound/outbound_area.h"
#include "pack/bundle_members.h"
#include "pack/bundle_update.h"
#include "pack/destination_packer.h"
#include "pack/pack_batch.h"
#include "pack/packet_scan.h"
#include "support/log.h"
#include "support/platform/platform.h"

namespace bundor {

namespace {

void Log(const Config& config, const std::string& message) {
  LogLine(config.LogFile.value_or(""), kMarkPack, message);
}

// A flag left by a packer that died would keep the destination busy for
// ever; it goes, with one line naming it.
void RemoveStaleFlags(Config* config, const Destination& d) {
  for (const StaleFlag& stale : config->RemoveStaleBusyFlags(d)) {
    LogLine(config->LogFile.value_or(""), kMarkError,
            "Removed stale busy flag " + stale.path + " of process " +
                std::to_string(stale.pid) + ", which no longer runs");
  }
}

// The checks before a destination is packed; false when it is left alone.
bool MayPack(Config* config, const Destination& d, int* packed_count) {
  if (d.Packets.empty() || !d.PackEnabled) return false;
  const std::string text = Config::DestinationText(d);
  if (d.Domain == nullptr) {
    Log(*config, text + " undefined domain");
    return false;
  }
  if (config->EffectiveArchiver(d) == nullptr) {
    Log(*config, text + " undefined archiver");
    return false;
  }
  ++*packed_count;
  RemoveStaleFlags(config, d);
  // Our flags are created only where no flag exists, so a mailer that took
  // the destination between the test and the creation keeps it.
  if (config->IsDestinationBusy(d) || !config->SetDestinationBusy(d)) {
    Log(*config, text + " busy");
    return false;
  }
  return true;
}

// Removes once per run and directory the bundle copies that stopped runs
// left in the directory of the destination's bundles.
void RemoveLeftovers(Config* config, const Destination& d,
                     std::set<std::string>* cleaned) {
  const std::string directory = config->CurrentOutbound->DirectoryFor(
      d.DomainAddress, config->EffectiveFlavour(d));
  if (!cleaned->insert(directory).second) return;
  for (const std::string& path : RemoveLeftoversOfStoppedRuns(directory)) {
    Log(*config, "Removed " + path + ", left by a stopped run");
  }
}

void PackDestination(Config* config, const Destination& d, int* packed_count,
                     BundleMembers* members, std::set<std::string>* cleaned) {
  if (!MayPack(config, d, packed_count)) return;
  Log(*config, "Packing for " + Config::DestinationText(d));
  RemoveLeftovers(config, d, cleaned);
  DestinationPacker packer(config, d, members);
  if (packer.AddsSeveralAtOnce()) {
    PackInBatches(&packer);
  } else {
    for (const std::string& path : d.Packets) {
      if (packer.PackPacket(path) == PacketOutcome::kStop) break;
      // An interrupt ends the run after the packet in hand, never inside it.
      if (InterruptRequested()) break;
    }
  }
  members->LetTheClockPassTheLastName();
  config->ClearDestinationBusy(d);
}

}  // namespace

// The work directories of the run's adds go when the run ends, however.
class HeldWorkDirs {
 public:
  HeldWorkDirs() = default;
  ~HeldWorkDirs() { RemoveWorkDirs(); }
  HeldWorkDirs(const HeldWorkDirs&) = delete;
  HeldWorkDirs& operator=(const HeldWorkDirs&) = delete;
};

void Pack(Config* config) {
  if (InterruptRequested()) return;
  const HeldWorkDirs work_dirs;
  // Each run packs what its own scan finds: a path an earlier run packed
  // may since name another packet, for another destination.
  for (auto& entry : config->Destinations) entry.second.Packets.clear();
  ScanPacketDir(config);
  int packed_count = 0;  // destinations packed or found busy
  BundleMembers members;
  std::set<std::string> cleaned;  // directories freed of leftover copies
  for (const auto& entry : config->Destinations) {
    // After an interrupt no further destination is started, and no claim
    // is made that nothing was left to pack.
    if (InterruptRequested()) return;
    PackDestination(config, entry.second, &packed_count, &members, &cleaned);
  }
  if (packed_count == 0 && !InterruptRequested()) {
    Log(*config, "Nothing to pack.");
  }
}

}  // namespace bundor
