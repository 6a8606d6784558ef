// The private directory in which an archiver extracts one bundle, and the
// delivery of the packets it extracted into UnpackDir.
//
// An archiver run straight in UnpackDir would overwrite an earlier packet of
// the same name (packet names of different links collide), or ask whether to
// and wait forever for an answer; and a tosser scanning UnpackDir meanwhile
// could take a packet that is still being written. So each bundle is
// extracted into an empty directory of this run's own inside UnpackDir
// (inside, so that it is on the same file system; its name begins with a
// dot and matches no packet or bundle name). Only after the archiver has
// succeeded are its packets gathered, and then renamed into UnpackDir: each
// in one step, under its own name or, when that is taken, under a free name
// with the same extension. What a failed or stopped run extracted is
// removed, never delivered.
#ifndef BUNDOR_UNPACK_EXTRACT_DIR_H_
#define BUNDOR_UNPACK_EXTRACT_DIR_H_

#include <cstdint>
#include <string>
#include <vector>

#include "support/platform/platform.h"

namespace bundor {

// Advances the last characters of the file name before its extension
// (0-9, then a-z, carrying to the left within the name) until no file or
// directory of that name exists: 0000abcd.pkt becomes 0000abce.pkt. A name
// without a dot is advanced at its end. False when the name has no
// character before its extension, or every such name is taken; *path is
// then not a free name.
bool NextFreeKeepingExtension(std::string* path);

// Renames the file into `target_dir` (ending in the separator) under its
// own name, or under a free name when that is taken; never replaces a file.
// A file there with the same bytes under one of those names is the same
// packet, delivered by an earlier run that was stopped before it deleted
// its bundle: the copy is then removed instead of delivered twice. The path
// under which the packet lies in `target_dir` goes to *moved_to. False when
// the file could not be moved.
bool MoveIntoDirectory(const std::string& path, const std::string& name,
                       const std::string& target_dir, std::string* moved_to);

// The directory search pattern that finds the work directories' names.
std::string WorkDirPattern();

// True when the name is that of a work directory (".bundor-<pid>-<16 hex
// digits>.tmp"); *pid is the process that made it.
bool ParseWorkDirName(const std::string& name, int* pid);

// Moves every regular file below `from` (at any depth) whose name ends in
// ".pkt" in any case into `to` under its name in lower case, advanced when
// that is taken (packets of the same name in different directories of one
// bundle are different mail). Links are never followed, and links, special
// files and other files stay where they are. False when a packet could
// not be moved; its path goes to *failed. *emptied (when given) tells
// whether `from` was left empty.
bool GatherPackets(const std::string& from, const std::string& to,
                   std::string* failed, bool* emptied = nullptr);

// A bundle is erased only once its packets are on the disk: after a crash
// a packet still in the cache could be cut short while the bundle is
// gone. The packets and the note are forced there before the packets go
// into UnpackDir (UnpackGroup); SyncDelivered forces the entries of
// `unpack_dir` there after a delivery, before the bundle is erased; ""
// or the reason.
std::string SyncDelivered(const std::string& unpack_dir);

// The bundle a work directory delivers packets for. The note is written
// (and forced to the disk) after every packet of the bundle has been
// gathered and before the first one is moved into UnpackDir; a run that
// finds the note of a killed run finishes that delivery, so that the
// packets of a bundle reach the tosser all or none, and none twice.
struct DeliveryNote {
  std::string bundle;  // full path
  int32_t size = 0;    // size and time of the bundle when it was extracted
  uint32_t time = 0;
};
// Unless `sync` is false (the caller's barrier, SyncTogether, does that
// for many), the note is forced to the disk.
bool WriteDeliveryNote(const std::string& work_dir, const DeliveryNote& note,
                       bool sync = true);
// The packets lying directly in `directory`, in name order; false when the
// directory cannot be read, as an empty list then would have a bundle
// erased whose packets were never delivered.
bool ReadyPackets(const std::string& directory,
                  std::vector<std::string>* names);
// The packets `names` (ReadyPackets) and the note lying in `work_dir`, and
// the directory: what a barrier makes durable before they are delivered.
void DeliveryPaths(const std::string& work_dir,
                   const std::vector<std::string>& names,
                   std::vector<std::string>* paths);
// False when there is no complete note.
bool ReadDeliveryNote(const std::string& work_dir, DeliveryNote* note);
void RemoveDeliveryNote(const std::string& work_dir);
// The note's path in `work_dir`.
std::string DeliveryNotePath(const std::string& work_dir);

// Size and time of the file as a directory search gives them.
bool ReadFileIdentity(const std::string& path, DeliveryNote* note);

// Moves the packets lying in `work_dir` into `unpack_dir`
// (MoveIntoDirectory). False at the first that cannot be moved, or when
// `work_dir` cannot be read; that path goes to *failed and the rest stay.
bool DeliverPackets(const std::string& work_dir, const std::string& unpack_dir,
                    std::string* failed);
// The same for the packets `names` of `work_dir`, as ReadyPackets listed
// them.
bool DeliverPackets(const std::string& work_dir,
                    const std::vector<std::string>& names,
                    const std::string& unpack_dir, std::string* failed);

// The private work directory of one UNPACK run inside UnpackDir (so that
// delivery is a rename on one file system). Its name cannot be guessed, it
// is created exclusively (never one that exists, whoever made it), and it
// is locked for as long as the run uses it, so that another run removes
// it only once its owner is gone. The archiver works in ArchiverDir(), an
// empty subdirectory; the packets of each bundle are gathered with its
// delivery note into a slot of its own, a numbered subdirectory, which
// waits there for the group's delivery: one directory made and removed per
// bundle, and one work directory (and lock) per run.
class ExtractionDir {
 public:
  // `unpack_dir` is a full path ending in the separator.
  explicit ExtractionDir(const std::string& unpack_dir);
  ExtractionDir(const ExtractionDir&) = delete;
  ExtractionDir& operator=(const ExtractionDir&) = delete;
  // Removes the directory with everything in it, unless it was kept.
  ~ExtractionDir();

  // Creates and locks the directory when none is held; 0, or the error
  // code when no directory can be created in UnpackDir.
  [[nodiscard]] int Claim();
  // Claims the directory and makes the slot of the next bundle when none
  // is held; 0, or the error code.
  [[nodiscard]] int ClaimSlot();
  // Hands the slot of the current bundle over (to the group that delivers
  // from it); the next ClaimSlot makes a new one.
  std::string TakeSlot();
  // Gathers the packets the archiver left (GatherPackets) into the slot.
  bool GatherIntoSlot(std::string* failed);
  // Empties the archiver's directory and the current slot for the next
  // bundle; false when something stays (the directory is then given up,
  // and the next Claim makes a new one).
  bool ClearSlot();
  // As ClearSlot, and removes the packets lying in the directory itself.
  bool Clear();
  // Leaves the directory with what it holds for the next run.
  void Keep();
  // A slot handed over still holds a delivery for the next run: Remove
  // then leaves the directory (Keep) instead.
  void KeepSlots() { keep_slots_ = true; }
  // Removes the directory with everything in it; false when something
  // stays (the recovery of a later run clears it).
  bool Remove();

  const std::string& Path() const { return path_; }
  const std::string& Slot() const { return slot_; }
  std::string ArchiverDir() const;

 private:
  std::string unpack_dir_;
  std::string path_;
  std::string slot_;
  int next_slot_ = 0;
  bool keep_slots_ = false;
  bool archiver_dir_empty_ = false;  // known so since the last gathering
  DirectoryLock lock_;
};

// The places in a work directory that may hold a delivery note: the
// directory itself (as runs before slots wrote it) and each slot.
std::vector<std::string> DeliverySlots(const std::string& work_dir);

}  // namespace bundor

#endif  // BUNDOR_UNPACK_EXTRACT_DIR_H_
