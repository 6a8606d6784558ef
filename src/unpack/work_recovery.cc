#include "unpack/work_recovery.h"

#include <string>
#include <vector>

#include "config/config.h"
#include "support/file_tree.h"
#include "support/files.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/platform/platform.h"
#include "unpack/extract_dir.h"

namespace bundor {

namespace {

// The work directories in UnpackDir whose owners have ended.
std::vector<std::string> OrphanedWorkDirs(const std::string& unpack_dir) {
  std::vector<std::string> found;
  DirSearch search;
  DirEntry entry;
  // Only their names are looked at closer: a run looks here once per
  // bundle, and UnpackDir may hold many packets.
  int rc = search.First(unpack_dir + WorkDirPattern(), kAllEntriesMask, &entry);
  for (; rc == 0; rc = search.Next(&entry)) {
    int pid = 0;
    if ((entry.attributes & kAttrDirectory) == 0 ||
        !ParseWorkDirName(entry.name, &pid) || ProcessMayExist(pid)) {
      continue;
    }
    const std::string path = unpack_dir + entry.name;
    if (ExamineFile(path) == FileKind::kDirectory) found.push_back(path);
  }
  search.Close();
  return found;
}

// Finishes the delivery the note of a killed run tells of (in `work_dir`,
// the slot that holds the note); the caller holds
// the claim on the note's bundle, unless the bundle cannot be claimed.
void FinishDelivery(const Config& config, const std::string& work_dir,
                    const DeliveryNote& note) {
  const std::string log_file = config.LogFile.value_or("");
  const std::string display = ExtractFileName(note.bundle);
  std::string failed;
  if (!DeliverPackets(work_dir, config.UnpackDir, &failed)) {
    LogTrouble(log_file, kMarkError,
               display + ": failed to move \"" + failed + "\"");
    return;
  }
  const std::string why = SyncDelivered(config.UnpackDir);
  if (!why.empty()) {
    LogTrouble(log_file, kMarkError, display + ": " + why);
    return;
  }
  DeliveryNote now;
  // Only the very bundle that was extracted goes; a new file of the same
  // name that arrived since stays to be unpacked.
  if (ReadFileIdentity(note.bundle, &now) && now.size == note.size &&
      now.time == note.time && !EraseFile(note.bundle)) {
    LogTrouble(log_file, kMarkUnpack,
               display + ": failed to erase \"" + note.bundle + "\"");
    return;
  }
  RemoveDeliveryNote(work_dir);
  LogLine(log_file, kMarkUnpack,
          display + ": delivery of a stopped run finished");
}

// True when a slot of the work directory still holds a delivery.
bool DeliveryWaits(const std::string& work_dir) {
  DeliveryNote note;
  for (const std::string& slot : DeliverySlots(work_dir)) {
    if (ReadDeliveryNote(slot, &note)) return true;
  }
  return false;
}

// Removes the locked work directory once no delivery waits in it.
void RemoveWhenDone(const std::string& work_dir, DirectoryLock* lock) {
  // A delivery that could not be finished waits for the next run.
  if (DeliveryWaits(work_dir)) return;
  lock->Release();
  (void)RemoveTree(work_dir);
}

// Finishes the delivery noted in the slot (of `work_dir`) unless another
// run holds its bundle; false when the delivery still waits.
bool RecoverSlot(const Config& config, const std::string& work_dir,
                 const std::string& slot) {
  // The bundle a note names is claimed before the directory is locked,
  // in the order of a run that comes to the bundle (FinishStoppedDelivery),
  // so that one of the two finishes the delivery and the other leaves it.
  DeliveryNote note;
  if (!ReadDeliveryNote(slot, &note)) return true;
  FileClaim claim;
  if (claim.Acquire(note.bundle) == ClaimResult::kTaken) return false;
  DirectoryLock lock;
  if (lock.Acquire(work_dir) != 0) return false;
  if (ReadDeliveryNote(slot, &note)) FinishDelivery(config, slot, note);
  return !ReadDeliveryNote(slot, &note);
}

}  // namespace

void RecoverWorkDirs(const Config& config) {
  for (const std::string& work_dir : OrphanedWorkDirs(config.UnpackDir)) {
    bool waits = false;
    for (const std::string& slot : DeliverySlots(work_dir)) {
      waits = !RecoverSlot(config, work_dir, slot) || waits;
    }
    if (waits) continue;
    DirectoryLock lock;
    if (lock.Acquire(work_dir) != 0) continue;
    // A directory that stays is tried again by the next run.
    RemoveWhenDone(work_dir, &lock);
  }
}

bool FinishStoppedDelivery(const Config& config, const std::string& bundle) {
  DeliveryNote now;
  if (!ReadFileIdentity(bundle, &now)) return false;
  bool found = false;
  for (const std::string& work_dir : OrphanedWorkDirs(config.UnpackDir)) {
    DirectoryLock lock;
    if (lock.Acquire(work_dir) != 0) continue;
    bool here = false;
    for (const std::string& slot : DeliverySlots(work_dir)) {
      DeliveryNote note;
      if (!ReadDeliveryNote(slot, &note) || note.bundle != bundle ||
          note.size != now.size || note.time != now.time) {
        continue;
      }
      FinishDelivery(config, slot, note);
      here = true;
    }
    if (here) RemoveWhenDone(work_dir, &lock);
    found = found || here;
  }
  return found;
}

}  // namespace bundor
