// The bundles of many UNPACK items delivered together: one barrier
// (SyncTogether) for all their extracted packets and delivery notes, one
// for UnpackDir after all the deliveries, and only then are the bundles
// erased, instead of several syncs for each bundle.
//
// A bundle joins the group once its packets are gathered in a slot of the
// run's work directory of its own with the delivery note, neither synced.
// Finish then
//   1. makes every slot's packets and note durable;
//   2. moves each bundle's packets into UnpackDir;
//   3. makes UnpackDir durable, and only then erases each bundle and then
//      its note, the bundles side by side (EraseGroups).
// A crash before barrier 1 leaves every bundle in the inbound and nothing
// delivered (a note cut short is no note: the next run unpacks the bundle
// again); after it, the notes let the next run finish each delivery
// (RecoverWorkDirs). A failing barrier erases no bundle: the log tells
// it, and the bundles are kept for the next run.
#ifndef BUNDOR_UNPACK_UNPACK_GROUP_H_
#define BUNDOR_UNPACK_UNPACK_GROUP_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/platform/platform.h"
#include "unpack/extract_dir.h"

namespace bundor {

class Config;

// One bundle waiting for the group: the claim on it (no other run unpacks
// it meanwhile), its slot in the run's work directory, and the name of its
// archiver.
struct GroupedBundle {
  std::unique_ptr<FileClaim> claim;
  ExtractionDir* run_dir = nullptr;  // that holds the slot, for KeepSlots
  std::string work;                  // the slot
  // The packets in the slot, listed once before the barrier; false when
  // the slot could not be read.
  std::vector<std::string> ready;
  bool listed = false;
  bool keep_slot = false;  // it holds a delivery for the next run
  std::string bundle;
  std::string archiver;
  std::size_t slot = 0;  // of the log (ReserveLogSlot)
  std::string kept;      // why it is kept, when it is
  int64_t packets = 0;   // delivered, for the run's summary
  int64_t bytes = 0;
};

class UnpackGroup {
 public:
  explicit UnpackGroup(const Config& config) : config_(config) {}
  ~UnpackGroup();
  UnpackGroup(const UnpackGroup&) = delete;
  UnpackGroup& operator=(const UnpackGroup&) = delete;

  // The bundle joins; its lines take their place in the log now.
  void Add(GroupedBundle bundle);
  // Enough bundles or time for one barrier.
  bool Due() const;
  // The three steps above and each bundle's lines; gives how many bundles
  // were kept for a later run.
  int Finish();

 private:
  void KeepSlot(GroupedBundle* bundle) const;
  void Deliver(GroupedBundle* bundle, int barrier) const;
  std::vector<ErasedGroup> EraseDelivered(int barrier);
  std::string ErasureFailure(const GroupedBundle& bundle,
                             const ErasedGroup& erased) const;
  void Report(const GroupedBundle& bundle, const std::string& erased) const;

  const Config& config_;
  std::vector<GroupedBundle> bundles_;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace bundor

#endif  // BUNDOR_UNPACK_UNPACK_GROUP_H_
