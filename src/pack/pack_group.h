// The adds of many destinations made durable together: one barrier
// (SyncTogether) for all their bundles and records, and one for all their
// flow lines, instead of several syncs for each add.
//
// An add joins the group once its archiver has written the bundle's copy
// and its record of intent (AddRecord), neither synced. Finish then
//   1. makes every copy and record durable by one barrier;
//   2. renames each copy into place and appends its flow line, unsynced;
//   3. makes those durable by a second barrier, and only then erases the
//      packets, removes the records and gives back the busy flags; the
//      erasures of different adds, and then of different flags, run side
//      by side (EraseGroups), as each may wait on the disk.
// A crash before barrier 1 leaves the old bundles untouched and the packets
// in PktDir; between 1 and 2 the records finish the adds by the bundles'
// member lists (a copy never renamed means nothing happened); after 2 only
// the erasing is left, which the records finish too. A failing barrier
// erases nothing: the log tells it, and the next run finishes by the
// records.
//
// An existing bundle is replaced while the watch on it lasts (UpdateWatch,
// one at a time), so its copy is made durable by a barrier of its own
// before its rename; its add then joins the group for step 3.
#ifndef BUNDOR_PACK_PACK_GROUP_H_
#define BUNDOR_PACK_PACK_GROUP_H_

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bundor {

class DestinationPacker;

class PackGroup {
 public:
  PackGroup() = default;
  ~PackGroup();
  PackGroup(const PackGroup&) = delete;
  PackGroup& operator=(const PackGroup&) = delete;

  // The packer's add in hand joins the group (one per packer at a time).
  void Join(DestinationPacker* packer);
  bool Holds(const DestinationPacker* packer) const;
  // True when an add of the group has its copy of `bundle` waiting.
  bool HoldsCopyOf(const std::string& bundle) const;

  // Giving a destination's busy flags back in two steps: the flags to
  // erase, and then what is left to do once they were erased (with the
  // error code of each erasure; see Outbounds::TakeOwnBusyFlags).
  struct FlagRelease {
    std::function<std::vector<std::string>()> take;
    std::function<void(const std::vector<std::string>& flags,
                       const std::vector<int>& errors)>
        erased;
  };

  // A destination done with: a packer with an add in hand stays until the
  // group is finished, and `release` runs then; otherwise at once.
  void Retire(std::unique_ptr<DestinationPacker> packer, FlagRelease release);

  // True when the group holds enough destinations, or has lasted long
  // enough, that a crash should lose no more progress than that.
  bool Due() const;

  // The three steps above, then the retired destinations' releases. The
  // log lines of the group's adds take their places among the lines logged
  // while they waited (HoldLogLines).
  void Finish();

 private:
  struct Add {
    DestinationPacker* packer;
    std::size_t slot;  // of the log (ReserveLogSlot)
  };
  struct Release {
    FlagRelease flags;
    std::size_t slot;
  };
  void GiveBack(const std::vector<Release>& releases);
  std::vector<Add> adds_;
  std::vector<std::unique_ptr<DestinationPacker>> retired_;
  std::vector<Release> releases_;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace bundor

#endif  // BUNDOR_PACK_PACK_GROUP_H_
