#include "pack/pack.h"

#include <memory>
#include <string>
#include <vector>

#include "archivers/archiver_run.h"
#include "config/config.h"
#include "outbound/outbound_area.h"
#include "pack/bundle_members.h"
#include "pack/bundle_update.h"
#include "pack/destination_packer.h"
#include "pack/pack_batch.h"
#include "pack/pack_group.h"
#include "pack/packet_scan.h"
#include "pack/stopped_runs.h"
#include "support/log.h"
#include "support/platform/platform.h"

namespace bundor {

namespace {

void Log(const Config& config, const std::string& message) {
  LogLine(config.LogFile.value_or(""), kMarkPack, message);
}

// Files this run made and could not remove; a later run removes them.
void TellLeftFiles(const Config& config, const std::vector<LeftFile>& files) {
  for (const LeftFile& file : files) {
    LogLine(config.LogFile.value_or(""), kMarkError,
            "unable to remove " + file.path + ", rc=#" +
                std::to_string(file.error));
  }
}

// The checks before a destination is packed; false when it is left alone.
bool MayPack(Config* config, const Destination& d, int* packed_count,
             SweptDirectories* swept) {
  if (d.Packets.empty() || !d.PackEnabled) return false;
  const std::string text = Config::DestinationText(d);
  if (d.Domain == nullptr) {
    LogTrouble(config->LogFile.value_or(""), kMarkPack,
               text + " undefined domain");
    return false;
  }
  if (config->EffectiveArchiver(d) == nullptr) {
    LogTrouble(config->LogFile.value_or(""), kMarkPack,
               text + " undefined archiver");
    return false;
  }
  ++*packed_count;
  // Our flags are created only where no flag exists, so a mailer that took
  // the destination between the test and the creation keeps it.
  const bool busy = !SweepForDestination(config, d, swept) ||
                    config->IsDestinationBusy(d) ||
                    !config->SetDestinationBusy(d);
  TellLeftFiles(*config, config->TakeLeftFlagFiles());
  if (busy) {
    Log(*config, text + " busy");
    return false;
  }
  return true;
}

void ClearBusy(Config* config, const Destination& d) {
  if (!config->ClearDestinationBusy(d)) {
    LogLine(config->LogFile.value_or(""), kMarkError,
            "unable to remove the busy flag of " + Config::DestinationText(d));
  }
}

// The destination's busy flag stays until its group is finished: until
// then its packets are in PktDir and its bundle may not be listed yet.
void PackDestination(Config* config, const Destination& d, int* packed_count,
                     BundleMembers* members, SweptDirectories* swept,
                     PackGroup* group) {
  if (!MayPack(config, d, packed_count, swept)) return;
  Log(*config, "Packing for " + Config::DestinationText(d));
  auto packer = std::make_unique<DestinationPacker>(config, d, members, group);
  if (packer->AddsSeveralAtOnce()) {
    PackInBatches(packer.get());
  } else {
    for (const std::string& path : d.Packets) {
      if (packer->PackPacket(path) == PacketOutcome::kStop) break;
      // An interrupt ends the run after the packet in hand, never inside it.
      if (InterruptRequested()) break;
    }
  }
  group->Retire(std::move(packer), [config, &d]() { ClearBusy(config, d); });
}

}  // namespace

// The work directories of the run's adds go when the run ends, however.
class HeldWorkDirs {
 public:
  explicit HeldWorkDirs(const Config& config) : config_(config) {}
  ~HeldWorkDirs() { TellLeftFiles(config_, RemoveWorkDirs()); }
  HeldWorkDirs(const HeldWorkDirs&) = delete;
  HeldWorkDirs& operator=(const HeldWorkDirs&) = delete;

 private:
  const Config& config_;
};

void Pack(Config* config) {
  if (InterruptRequested()) return;
  const HeldWorkDirs work_dirs(*config);
  // Each run packs what its own scan finds: a path an earlier run packed
  // may since name another packet, for another destination.
  for (auto& entry : config->Destinations) entry.second.Packets.clear();
  // Before the scan: the adds of stopped runs are finished first, so that
  // the packets they put in bundles are not seen again.
  SweptDirectories swept;  // directories freed of what stopped runs left
  SweepStoppedRuns(config, &swept);
  ScanPacketDir(config);
  int packed_count = 0;  // destinations packed or found busy
  BundleMembers members;
  PackGroup group;
  for (auto& entry : config->Destinations) {
    // After an interrupt no further destination is started, and no claim
    // is made that nothing was left to pack; the adds in hand are
    // finished.
    if (InterruptRequested()) break;
    PackDestination(config, entry.second, &packed_count, &members, &swept,
                    &group);
    // A run over many destinations keeps only the lists still to pack.
    std::vector<std::string>().swap(entry.second.Packets);
    if (group.Due()) group.Finish();
  }
  group.Finish();
  if (packed_count == 0 && !InterruptRequested()) {
    Log(*config, "Nothing to pack.");
  }
}

}  // namespace bundor
