#include "pack/pack.h"

#include <memory>
#include <string>
#include <vector>

#include "archivers/archiver_run.h"
#include "config/config.h"
#include "outbound/outbound_area.h"
#include "outbound/outbounds.h"
#include "pack/bundle_members.h"
#include "pack/bundle_update.h"
#include "pack/destination_packer.h"
#include "pack/pack_batch.h"
#include "pack/pack_group.h"
#include "pack/packet_scan.h"
#include "pack/stopped_runs.h"
#include "support/log.h"
#include "support/platform/platform.h"
#include "support/run_summary.h"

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
bool MayPack(const Config& config, Outbounds* outbounds,
             const DestinationPackets& found, int* packed_count, Sweep* sweep) {
  const Destination& d = found.destination;
  if (found.packets.empty() || !d.PackEnabled) return false;
  const std::string text = Config::DestinationText(d);
  if (d.Domain == nullptr) {
    LogTrouble(config.LogFile.value_or(""), kMarkPack,
               text + " undefined domain");
    return false;
  }
  if (config.EffectiveArchiver(d) == nullptr) {
    LogTrouble(config.LogFile.value_or(""), kMarkPack,
               text + " undefined archiver");
    return false;
  }
  ++*packed_count;
  // Our flags are created only where no flag exists, so a mailer that took
  // the destination between the test and the creation keeps it.
  const bool busy = !SweepForDestination(config, outbounds, d, sweep) ||
                    outbounds->IsBusy(d.DomainAddress) ||
                    !outbounds->SetBusy(d.DomainAddress);
  TellLeftFiles(config, outbounds->TakeLeftFlagFiles());
  if (busy) {
    Log(config, text + " busy");
    return false;
  }
  return true;
}

// The destination's flags go when its group is finished (PackGroup).
PackGroup::FlagRelease BusyRelease(const Config& config, Outbounds* outbounds,
                                   const Destination& d) {
  return {[outbounds, &d]() {
            return outbounds->TakeOwnBusyFlags(d.DomainAddress);
          },
          [&config, outbounds, &d](const std::vector<std::string>& flags,
                                   const std::vector<int>& errors) {
            if (outbounds->OwnBusyFlagsErased(d.DomainAddress, flags, errors)) {
              return;
            }
            LogLine(config.LogFile.value_or(""), kMarkError,
                    "unable to remove the busy flag of " +
                        Config::DestinationText(d));
          }};
}

// What one PACK run works with besides the configuration.
struct PackRun {
  explicit PackRun(Outbounds* outbounds_of_run) : outbounds(outbounds_of_run) {}
  Outbounds* outbounds;
  Sweep sweep;
  BundleMembers members;
  PackGroup group;
  int packed_count = 0;  // destinations packed or found busy
};

// The destination's busy flag stays until its group is finished: until
// then its packets are in PktDir and its bundle may not be listed yet.
void PackDestination(const Config& config, const DestinationPackets& found,
                     PackRun* run) {
  if (!MayPack(config, run->outbounds, found, &run->packed_count,
               &run->sweep)) {
    return;
  }
  const Destination& d = found.destination;
  Log(config, "Packing for " + Config::DestinationText(d));
  auto packer = std::make_unique<DestinationPacker>(
      config, run->outbounds->Current(), found, &run->members, &run->group);
  if (packer->AddsSeveralAtOnce()) {
    PackInBatches(packer.get());
  } else {
    for (const std::string& path : found.packets) {
      if (packer->PackPacket(path) == PacketOutcome::kStop) break;
      // An interrupt ends the run after the packet in hand, never inside it.
      if (InterruptRequested()) break;
    }
  }
  run->group.Retire(std::move(packer), BusyRelease(config, run->outbounds, d));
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

void Pack(const Config& config, Outbounds* outbounds) {
  if (InterruptRequested()) return;
  const HeldWorkDirs work_dirs(config);
  // Before the scan: the adds of stopped runs are finished first, so that
  // the packets they put in bundles are not seen again.
  RunSummary summary("PACK");
  // The lists outlive the run's group, whose adds refer to them.
  PacketLists lists;
  PackRun run(outbounds);
  SweepStoppedRuns(config, outbounds, &run.sweep);
  // Each run packs what its own scan finds: a path an earlier run packed
  // may since name another packet, for another destination.
  lists = ScanPacketDir(config, run.sweep.held_packets);
  for (auto& entry : lists) {
    // After an interrupt no further destination is started, and no claim
    // is made that nothing was left to pack; the adds in hand are
    // finished.
    if (InterruptRequested()) break;
    PackDestination(config, entry.second, &run);
    // A run over many destinations keeps only the lists still to pack.
    std::vector<std::string>().swap(entry.second.packets);
    if (run.group.Due()) run.group.Finish();
  }
  run.group.Finish();
  if (InterruptRequested()) return;
  // An idle run's summary is "Nothing to pack."; a busy one's is for the
  // log alone, the console having shown every line of it.
  if (run.packed_count == 0) {
    Log(config, "Nothing to pack.");
  } else {
    LogDetail(config.LogFile.value_or(""), kMarkPack, summary.Line(true));
  }
}

}  // namespace bundor
