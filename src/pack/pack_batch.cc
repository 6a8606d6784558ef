#include "pack/pack_batch.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "archivers/archiver_run.h"
#include "config/config.h"
#include "outbound/outbound_area.h"
#include "pack/bundle_members.h"
#include "pack/bundle_update.h"
#include "pack/pack_packet.h"
#include "pack/packet_steps.h"
#include "support/files.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/platform/command_start.h"
#include "support/platform/platform.h"
#include "support/text.h"

namespace bundor {

namespace {

using Items = std::vector<PacketNames>;

void Log(const Config& config, const std::string& message) {
  LogLine(config.LogFile.value_or(""), kMarkPack, message);
}

void RestoreOutNames(const Config& config, const Items& items,
                     std::size_t from) {
  for (std::size_t i = from; i < items.size(); ++i) {
    if (items[i].is_out) RestoreOutName(config, items[i]);
  }
}

// One run per packet, as without ADDMANY.
PacketOutcome AddEachAlone(Config* config, const Destination& d,
                           const Items& items, BundleMembers* members) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (AddReadyPacket(config, d, items[i], members) == PacketOutcome::kStop ||
        InterruptRequested()) {
      RestoreOutNames(*config, items, i + 1);
      return PacketOutcome::kStop;
    }
  }
  return PacketOutcome::kGoOn;
}

// With a size limit, the bundle takes the packets in one run only when it
// stays within the limit with all of them.
bool WithinSizeLimit(const BundleRequest& request, const std::string& bundle,
                     bool existed, const Items& items) {
  if (request.SizeLimit == 0) return true;
  int64_t total = existed ? FileSizeOf(bundle) : 0;
  for (const PacketNames& item : items) total += FileSizeOf(item.work);
  return total <= request.SizeLimit;
}

// The names under which the packets go into the bundle: their own, or a
// fresh one where the bundle may hold that name already (see
// BundleMembers), or where an earlier packet of the run has it.
bool NameMembers(const std::string& bundle, bool existed, const Items& items,
                 BundleMembers* members, std::vector<std::string>* paths) {
  std::set<std::string> taken;
  for (const PacketNames& item : items) {
    const std::string name = ExtractFileName(item.work);
    std::string member = item.work;
    if ((members->NeedsFreshName(bundle, name, existed) ||
         taken.count(LowerString(name)) != 0) &&
        !GiveFreshName(item.work, members, &member)) {
      return false;
    }
    taken.insert(LowerString(ExtractFileName(member)));
    paths->push_back(member);
  }
  return true;
}

// Gives the packets that went by a fresh name their names back.
void UndoFreshNames(const Config& config, const Items& items,
                    const std::vector<std::string>& paths) {
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (paths[i] != items[i].work && RenameFile(paths[i], items[i].work) != 0) {
      Log(config, "Unable to rename " + paths[i] + " to " + items[i].work);
    }
  }
}

// Runs the ADD command with all the packets; "" on success, else the error.
std::string RunAddMany(const Config& config, const ArchiverDef& archiver,
                       const std::string& bundle,
                       const std::vector<std::string>& files) {
  const std::string quiet = config.QuietRedirection();
  std::string command;
  if (!ExpandAddCommand(*archiver.AddCommand, bundle, files,
                        MaxCommandLength() - quiet.size(), &command)) {
    return "cannot pass the file names safely to the archiver";
  }
  const ArchiverRunResult run = RunArchiverCommand(command, quiet);
  if (run.kind != ArchiverRunResult::Kind::kSucceeded) {
    return RunErrorText(run);
  }
  return "";
}

// After the run: the bundle is announced once, before any packet goes; then
// each packet is erased and logged, in order.
void FinishMany(Config* config, const Destination& d,
                const BundleRequest& request, const std::string& bundle,
                bool existed, const Items& items,
                const std::vector<std::string>& paths, BundleMembers* members) {
  const std::string error = AnnounceBundle(config, d, request, bundle);
  if (!error.empty()) UndoFreshNames(*config, items, paths);
  const std::string archiver = config->EffectiveArchiver(d)->Name;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string name = ExtractFileName(items[i].path);
    if (!error.empty()) {
      Log(*config, name + ": " + error);
      if (items[i].is_out) RestoreOutName(*config, items[i]);
      continue;
    }
    ErasePacked(*config, paths[i]);
    members->Added(bundle, ExtractFileName(paths[i]), !existed);
    Log(*config,
        name + " -> " + ExtractFileName(bundle) + " (" + archiver + ")");
  }
}

// Adds two or more ready packets in one run where it may be done.
PacketOutcome AddMany(Config* config, const Destination& d, const Items& items,
                      BundleMembers* members) {
  OutboundArea* outbound = config->CurrentOutbound;
  outbound->EnsureDirectory(d.DomainAddress, config->EffectiveFlavour(d));
  BundleRequest request = MakeRequest(*config, d);
  std::string found;
  if (!outbound->FindBundleName(&request, &found)) {
    Log(*config, "Unable to think out bundle name");
    RestoreOutNames(*config, items, 0);
    return PacketOutcome::kStop;
  }
  const std::string bundle = BundleOnDisk(found);
  const bool existed = FileExists(bundle);
  std::vector<std::string> paths;
  if (!WithinSizeLimit(request, bundle, existed, items)) {
    return AddEachAlone(config, d, items, members);
  }
  // The archiver works on a copy; the bundle changes only by the rename
  // of Commit (see BundleUpdate).
  BundleUpdate update;
  if (!NameMembers(bundle, existed, items, members, &paths) ||
      update.Begin(bundle) != 0 ||
      !RunAddMany(*config, *config->EffectiveArchiver(d), update.WorkPath(),
                  paths)
           .empty() ||
      !update.Commit().empty()) {
    update.Abandon();
    UndoFreshNames(*config, items, paths);
    return AddEachAlone(config, d, items, members);
  }
  if (update.Bundle() != bundle) request.IsNewBundle = true;
  FinishMany(config, d, request, update.Bundle(), existed, items, paths,
             members);
  return PacketOutcome::kGoOn;
}

// The ready packets waiting for their run.
class Batch {
 public:
  Batch(Config* config, const Destination& d, BundleMembers* members)
      : config_(config), d_(d), members_(members) {
    const ArchiverDef& archiver = *config->EffectiveArchiver(d);
    // Room for the command's own text and the bundle's path, quoted.
    fixed_length_ = archiver.AddCommand->size() + 2 * kMaxText +
                    config->QuietRedirection().size();
  }

  // True when the packet can join the run without the command passing the
  // platform's limit.
  bool Fits(const PacketNames& names) const {
    std::string quoted;
    if (!QuoteForInterpreter(names.work, &quoted)) return true;
    // A fresh name may be longer than the packet's own.
    return items_.empty() ||
           fixed_length_ + length_ + quoted.size() + 16 <= MaxCommandLength();
  }

  void Add(const PacketNames& names) {
    std::string quoted;
    if (QuoteForInterpreter(names.work, &quoted)) length_ += quoted.size() + 16;
    items_.push_back(names);
  }

  PacketOutcome Flush() {
    Items items;
    items.swap(items_);
    length_ = 0;
    if (items.empty()) return PacketOutcome::kGoOn;
    if (items.size() == 1) {
      return AddReadyPacket(config_, d_, items[0], members_);
    }
    return AddMany(config_, d_, items, members_);
  }

  // Leaves the waiting packets as they were found.
  void Abandon() {
    RestoreOutNames(*config_, items_, 0);
    items_.clear();
  }

 private:
  Config* config_;
  const Destination& d_;
  BundleMembers* members_;
  Items items_;
  std::size_t fixed_length_ = 0;
  std::size_t length_ = 0;
};

}  // namespace

// A packet that cannot be added is logged where it stands in the list: the
// packets before it are added (and logged) first.
void PackInBatches(Config* config, const Destination& destination,
                   BundleMembers* members) {
  Batch batch(config, destination, members);
  for (const std::string& path : destination.Packets) {
    if (InterruptRequested()) return batch.Abandon();
    const PacketNames names = NamesOf(path);
    if (!batch.Fits(names) && batch.Flush() == PacketOutcome::kStop) return;
    if (InterruptRequested()) return;
    const std::string not_ready = MakeReady(names);
    if (not_ready.empty()) {
      batch.Add(names);
      continue;
    }
    if (batch.Flush() == PacketOutcome::kStop || InterruptRequested()) return;
    Log(*config, not_ready);
  }
  if (InterruptRequested()) return batch.Abandon();
  batch.Flush();
}

}  // namespace bundor
