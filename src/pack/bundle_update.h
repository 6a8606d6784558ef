// Adding to a bundle without ever changing its only copy. The archiver works
// on a copy beside the bundle (a clone of its blocks where the file system
// offers one); only after it succeeded does the copy take the bundle's
// place, in one rename, and is put on disk before the packet goes. A kill
// at any moment leaves the old bundle or the new one whole, never none.
//
// The copy lies in a work directory of this process beside the bundle, one
// for the whole run (see RemoveWorkDirs), under the bundle's own name:
// archivers that read names the DOS way (arc keeps three characters after
// the first dot) see the name they always see, their own temporary files
// (arj's fixed ARJTEMP.$00, zip's, 7z's) stay apart from other runs', and
// mailers, which send files and not directories, never pick any of it up.
//
// The steps, in order: Begin (copy), the archiver on WorkPath, Commit (sync
// the copy, rename it over the bundle or, for a new bundle, to a free name,
// sync the directory); Abandon removes the copy on every other way out.
#ifndef BUNDOR_PACK_BUNDLE_UPDATE_H_
#define BUNDOR_PACK_BUNDLE_UPDATE_H_

#include <functional>
#include <string>
#include <vector>

#include "outbound/outbound_area.h"
#include "support/platform/platform.h"

namespace bundor {

class BundleUpdate {
 public:
  BundleUpdate() = default;
  ~BundleUpdate();
  BundleUpdate(const BundleUpdate&) = delete;
  BundleUpdate& operator=(const BundleUpdate&) = delete;

  // Prepares the copy of `bundle`; when the bundle does not exist yet, or
  // `is_new` says that its name was found free for a new one, the archiver
  // makes a new one under the copy's name: a file that took a new bundle's
  // name meanwhile is another run's and is never copied or replaced.
  // Non-zero (the platform's error code) when no copy could be made.
  [[nodiscard]] int Begin(const std::string& bundle, bool is_new = false);

  // The file the archiver is given for %a.
  const std::string& WorkPath() const { return work_; }

  // Watches the existing bundle that Begin copied from now until Commit
  // replaces it (UpdateWatch): kInUse when another process has it open.
  // Commit then never replaces a bundle that another process opened
  // meanwhile (a mailer that would send the old one and then erase the
  // name, and so the new bundle).
  WatchStart Watch(int* error);
  // True when Commit gave up because another process opened the bundle.
  bool OpenedMeanwhile() const { return opened_; }

  // Puts the archiver's result, written to disk, in the bundle's place. A
  // new bundle takes the next free name when another process took its name
  // meanwhile; `bundle` is then that name. The new name is on disk only
  // once the caller has synced the bundle's directory (once for this and a
  // flow line). Empty on success, else why the bundle was left as it was.
  // `before_rename`, when given, is called with the name the copy is about
  // to take, before each try; an error it gives ends the commit there.
  // With CopySync::kByCaller the copy is not synced here: the caller made
  // it durable, with the record of the add, by one barrier (SyncTogether).
  using BeforeRename = std::function<std::string(const std::string& bundle)>;
  enum class CopySync { kNow, kByCaller };
  std::string Commit(const BeforeRename& before_rename = nullptr,
                     CopySync sync = CopySync::kNow);

  // Keeps the copy, waiting for its Commit, apart from what a failed add
  // of another bundle in the same work directory leaves: that is removed,
  // and this copy stays.
  void Keep();

  // The bundle as it is named after Commit.
  const std::string& Bundle() const { return bundle_; }
  // True when Commit made the bundle rather than replaced it.
  bool Created() const { return !existed_; }

  // Removes the copy, leaving the bundle as it was before Begin.
  void Abandon();

 private:
  std::string Publish(const BeforeRename& before_rename);

  std::string work_dir_;
  std::string bundle_;
  std::string work_;
  bool existed_ = false;
  bool active_ = false;
  bool opened_ = false;
  UpdateWatch watch_;
  FileStamp stamp_;  // of the bundle that was copied
};

// Removes the work directories this process made, also those an Abandon
// could not remove; called when a run ends. Gives those that stay.
std::vector<LeftFile> RemoveWorkDirs();

// The work directory of process `pid` beside the bundles of `directory`:
// hidden (a leading "."), named after the process.
std::string WorkDirName(const std::string& directory, int pid);

// True when `name` (a file name) is a work directory's name; `*pid` is the
// process it belongs to.
bool IsWorkDirName(const std::string& name, int* pid);

// Removes what stopped runs left in `directory`, those whose process is
// gone: work directories (and whatever they hold) and the temporary files
// of busy flags. A work directory stays while a record of an add of its
// process (AddRecord) lies beside it: the record is finished by the copy.
// Gives the paths removed.
std::vector<std::string> RemoveLeftoversOfStoppedRuns(
    const std::string& directory);
// The same from a listing of `directory` read before its records were
// finished (ListEntries): a record listed counts only while it is there.
std::vector<std::string> RemoveLeftoversOfStoppedRuns(
    const std::string& directory, const std::vector<DirEntry>& entries);

}  // namespace bundor

#endif  // BUNDOR_PACK_BUNDLE_UPDATE_H_
