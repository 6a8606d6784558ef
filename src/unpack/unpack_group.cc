#include "unpack/unpack_group.h"

#include <filesystem>
#include <system_error>

#include "config/config.h"
#include "support/file_tree.h"
#include "support/files.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/run_summary.h"

namespace bundor {

namespace {

constexpr std::size_t kGroupBundles = 128;
constexpr auto kGroupTime = std::chrono::seconds(5);

std::string RcText(int rc) { return ", rc=#" + std::to_string(rc); }

// A delivered slot is empty: one removal, and a walk through it only when
// something stayed.
bool RemoveSlot(const std::string& slot) {
  return RemoveEmptyDir(slot) == 0 || RemoveTree(slot);
}

}  // namespace

UnpackGroup::~UnpackGroup() { (void)Finish(); }

void UnpackGroup::Add(GroupedBundle bundle) {
  if (bundles_.empty()) started_ = std::chrono::steady_clock::now();
  bundle.slot = ReserveLogSlot();
  bundles_.push_back(std::move(bundle));
}

bool UnpackGroup::Due() const {
  return bundles_.size() >= kGroupBundles ||
         (!bundles_.empty() &&
          std::chrono::steady_clock::now() - started_ >= kGroupTime);
}

int UnpackGroup::Finish() {
  std::vector<std::string> paths;
  for (GroupedBundle& b : bundles_) {
    b.listed = ReadyPackets(b.work, &b.ready);
    DeliveryPaths(b.work, b.ready, &paths);
  }
  // The slots' entries in the work directory.
  if (!bundles_.empty()) paths.push_back(ExtractDirectory(bundles_[0].work));
  const int ready = paths.empty() ? 0 : SyncTogether(paths);
  for (GroupedBundle& b : bundles_) Deliver(&b, ready);
  const int delivered =
      bundles_.empty() ? 0 : SyncTogether({StripBackslash(config_.UnpackDir)});
  const std::vector<ErasedGroup> erased = EraseDelivered(delivered);
  int kept = 0;
  for (std::size_t i = 0; i < bundles_.size(); ++i) {
    GroupedBundle& b = bundles_[i];
    FillLogSlot(b.slot);
    Report(b, ErasureFailure(b, erased[i]));
    // Windows keeps an erased name until its last handle closes, and the
    // bundle's alias in the work directory is one of its names: the claim
    // goes before the directory does.
    b.claim.reset();
    kept += b.kept.empty() ? 0 : 1;
    if (!b.keep_slot && !RemoveSlot(b.work)) {
      LogLine(config_.LogFile.value_or(""), kMarkError,
              "unable to remove " + b.work);
    }
  }
  EndLogSlot();
  bundles_.clear();
  if (LogLinesHeld()) ReleaseLogLines();
  return kept;
}

// The slot with its note stays for the next run, and so does the run's
// work directory that holds it.
void UnpackGroup::KeepSlot(GroupedBundle* b) const {
  b->keep_slot = true;
  b->run_dir->KeepSlots();
}

// Moves the bundle's packets into UnpackDir once they are on disk. A
// delivery that stops midway keeps its note for the next run.
void UnpackGroup::Deliver(GroupedBundle* b, int barrier) const {
  const std::string& work = b->work;
  if (barrier != 0) {
    b->kept = "unable to write " + work + " to disk" + RcText(barrier);
    return;
  }
  for (const std::string& name : b->ready) {
    std::error_code error;
    const auto size =
        std::filesystem::file_size(AddBackslash(work) + name, error);
    if (error) continue;
    ++b->packets;
    b->bytes += static_cast<int64_t>(size);
  }
  std::string failed = work;
  if (!b->listed ||
      !DeliverPackets(work, b->ready, config_.UnpackDir, &failed)) {
    KeepSlot(b);
    b->kept = "failed to move \"" + failed + "\"";
  }
}

// Erases each bundle whose delivery is on disk, and then its note (see
// DeliveryNote): the bundles side by side, as each erasure may wait on the
// disk. One result for each bundle of the group.
std::vector<ErasedGroup> UnpackGroup::EraseDelivered(int barrier) {
  std::vector<std::vector<std::string>> chains(bundles_.size());
  for (std::size_t i = 0; i < bundles_.size(); ++i) {
    GroupedBundle& b = bundles_[i];
    if (b.kept.empty() && barrier != 0) {
      // The note stays: the next run erases the bundle once the packets are
      // surely on disk, and delivers none of them twice.
      KeepSlot(&b);
      b.kept = "unable to write " + StripBackslash(config_.UnpackDir) +
               " to disk" + RcText(barrier);
    }
    if (b.kept.empty()) chains[i] = {b.bundle, DeliveryNotePath(b.work)};
  }
  return EraseGroups(chains);
}

// What the log says of a delivered bundle that could not be erased; ""
// when it went. Its note, which the erasure left, goes with its slot.
std::string UnpackGroup::ErasureFailure(const GroupedBundle& b,
                                        const ErasedGroup& erased) const {
  if (!b.kept.empty() || erased.erased > 0) return "";
  RemoveDeliveryNote(b.work);
  return "failed to erase \"" + b.bundle + "\"";
}

// The bundle's lines, as for a bundle unpacked alone.
void UnpackGroup::Report(const GroupedBundle& b,
                         const std::string& erased) const {
  const std::string log = config_.LogFile.value_or("");
  const std::string display = ExtractFileName(b.bundle);
  if (!b.kept.empty()) {
    LogLine(log, kMarkError, display + ": " + b.kept);
    LogTrouble(log, kMarkUnpack, display + ": kept for a later run");
  } else if (!erased.empty()) {
    LogTrouble(log, kMarkUnpack, display + ": " + erased);
  } else {
    LogLine(log, kMarkUnpack, display + " (" + b.archiver + ")");
  }
  RunSummary* summary = RunSummary::Current();
  if (b.kept.empty() && summary != nullptr) {
    summary->AddPackets(b.packets, b.bytes);
    summary->AddBundle(b.bundle);
  }
}

}  // namespace bundor
