#include "pack/pack_group.h"

#include <algorithm>
#include <utility>

#include "pack/destination_packer.h"
#include "support/log.h"
#include "support/platform/platform.h"

namespace bundor {

namespace {

// A barrier for every so many destinations or seconds: the busy flags of
// a group's destinations stay until it is finished, so a mailer waits no
// longer than that for a node.
constexpr std::size_t kGroupDestinations = 128;
constexpr auto kGroupTime = std::chrono::seconds(5);

// Erases the flags of each destination side by side, as each may wait on
// the disk: the error code of each flag's erasure (0 for a flag name "",
// where there was none to erase).
std::vector<std::vector<int>> EraseFlags(
    const std::vector<std::vector<std::string>>& flags) {
  std::vector<std::vector<std::string>> erasures;
  for (const std::vector<std::string>& own : flags) {
    for (const std::string& flag : own) {
      erasures.push_back(flag.empty() ? std::vector<std::string>()
                                      : std::vector<std::string>{flag});
    }
  }
  const std::vector<ErasedGroup> erased = EraseGroups(erasures);
  std::vector<std::vector<int>> errors;
  std::size_t next = 0;
  for (const std::vector<std::string>& own : flags) {
    errors.emplace_back();
    for (std::size_t j = 0; j < own.size(); ++j) {
      errors.back().push_back(erased[next++].error);
    }
  }
  return errors;
}

}  // namespace

PackGroup::~PackGroup() { Finish(); }

// The add's lines (put in place, erased) keep their place in the log, before
// the lines logged while it waits.
void PackGroup::Join(DestinationPacker* packer) {
  if (adds_.empty()) started_ = std::chrono::steady_clock::now();
  adds_.push_back({packer, ReserveLogSlot()});
}

bool PackGroup::Holds(const DestinationPacker* packer) const {
  return std::any_of(adds_.begin(), adds_.end(),
                     [packer](const Add& add) { return add.packer == packer; });
}

bool PackGroup::HoldsCopyOf(const std::string& bundle) const {
  return std::any_of(adds_.begin(), adds_.end(), [&](const Add& add) {
    return add.packer->CopyWaitsFor(bundle);
  });
}

// A destination without an add in hand gives its flag back at once.
void PackGroup::Retire(std::unique_ptr<DestinationPacker> packer,
                       FlagRelease release) {
  if (Holds(packer.get())) {
    retired_.push_back(std::move(packer));
    releases_.push_back({std::move(release), ReserveLogSlot()});
    return;
  }
  const std::vector<std::string> flags = release.take();
  release.erased(flags, EraseFlags({flags}).front());
}

bool PackGroup::Due() const {
  return retired_.size() >= kGroupDestinations ||
         (!adds_.empty() &&
          std::chrono::steady_clock::now() - started_ >= kGroupTime);
}

void PackGroup::Finish() {
  std::vector<std::string> paths;
  for (const Add& add : adds_) add.packer->DurableCopy(&paths);
  const int copied = paths.empty() ? 0 : SyncTogether(paths);
  paths.clear();
  for (const Add& add : adds_) {
    FillLogSlot(add.slot);
    add.packer->PutInPlace(copied);
    add.packer->DurableListing(&paths);
  }
  EndLogSlot();
  const int listed = paths.empty() ? 0 : SyncTogether(paths);
  std::vector<std::vector<std::string>> erasures;
  for (const Add& add : adds_) {
    FillLogSlot(add.slot);
    erasures.push_back(add.packer->Conclude(listed));
  }
  const std::vector<ErasedGroup> erased = EraseGroups(erasures);
  for (std::size_t i = 0; i < adds_.size(); ++i) {
    FillLogSlot(adds_[i].slot);
    adds_[i].packer->Complete(erased[i], std::move(erasures[i]));
  }
  adds_.clear();
  retired_.clear();
  std::vector<Release> releases;
  releases.swap(releases_);
  GiveBack(releases);
  EndLogSlot();
  if (LogLinesHeld()) ReleaseLogLines();
}

// The flags go once the packets of their destinations have gone.
void PackGroup::GiveBack(const std::vector<Release>& releases) {
  std::vector<std::vector<std::string>> flags;
  for (const Release& release : releases) {
    FillLogSlot(release.slot);
    flags.push_back(release.flags.take());
  }
  const std::vector<std::vector<int>> errors = EraseFlags(flags);
  for (std::size_t i = 0; i < releases.size(); ++i) {
    FillLogSlot(releases[i].slot);
    releases[i].flags.erased(flags[i], errors[i]);
  }
}

}  // namespace bundor
