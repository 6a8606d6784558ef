#include "pack/bundle_update.h"

#include <map>
#include <set>
#include <utility>

#include "outbound/busy_flags.h"
#include "pack/add_record.h"
#include "pack/stopped_adds.h"
#include "support/file_tree.h"
#include "support/files.h"
#include "support/paths.h"

namespace bundor {

namespace {

constexpr char kWorkDirPrefix[] = ".bundor-";
constexpr size_t kWorkDirPrefixSize = sizeof kWorkDirPrefix - 1;

std::string RcText(int rc) { return ", rc=#" + std::to_string(rc); }

// The work directories this process holds: one per directory of bundles,
// made at its first add and kept for the run (RemoveWorkDirs).
std::set<std::string>& HeldWorkDirs() {
  static std::set<std::string> dirs;
  return dirs;
}

int HoldWorkDir(const std::string& dir) {
  if (HeldWorkDirs().count(dir) != 0) return 0;
  (void)RemoveTree(dir);  // of an earlier process of our id
  const int rc = CreateDir(dir);
  if (rc == 0) HeldWorkDirs().insert(dir);
  return rc;
}

// Work directories whose removal failed during the run: the run's end
// tries them once more and tells those that stay.
std::set<std::string>& DroppedWorkDirs() {
  static std::set<std::string> dirs;
  return dirs;
}

// The copies waiting for their commit (BundleUpdate::Keep).
std::set<std::string>& KeptCopies() {
  static std::set<std::string> copies;
  return copies;
}

// Removes what lies in the work directory beside the kept copies; false
// when it holds none.
bool ClearAroundKeptCopies(const std::string& dir) {
  std::vector<std::string> others;
  bool kept = false;
  DirSearch search;
  DirEntry entry;
  for (int rc =
           search.First(AddBackslash(dir) + "*.*", kAllEntriesMask, &entry);
       rc == 0; rc = search.Next(&entry)) {
    const std::string path = AddBackslash(dir) + entry.name;
    if (entry.name == "." || entry.name == "..") continue;
    if (KeptCopies().count(path) != 0) {
      kept = true;
    } else {
      others.push_back(path);
    }
  }
  if (!kept) return false;
  for (const std::string& path : others) (void)RemoveTree(path);
  return true;
}

void DropWorkDir(const std::string& dir) {
  if (ClearAroundKeptCopies(dir)) return;
  if (!RemoveTree(dir)) DroppedWorkDirs().insert(dir);
  HeldWorkDirs().erase(dir);
}

}  // namespace

BundleUpdate::~BundleUpdate() { Abandon(); }

int BundleUpdate::Begin(const std::string& bundle, bool is_new) {
  Abandon();
  bundle_ = bundle;
  work_dir_ = WorkDirName(ExtractDirectory(bundle), CurrentProcessId());
  int rc = HoldWorkDir(work_dir_);
  if (rc != 0) return rc;
  work_ = AddBackslash(work_dir_) + ExtractFileName(bundle);
  active_ = true;
  existed_ = false;
  opened_ = false;
  if (is_new) return 0;
  rc = CopyFileForUpdate(bundle, work_, &stamp_);
  if (rc != 0 && FileExists(bundle)) {
    Abandon();
    return rc;
  }
  existed_ = rc == 0;
  return 0;
}

WatchStart BundleUpdate::Watch(int* error) {
  return watch_.Begin(bundle_, error);
}

std::string BundleUpdate::Commit(const BeforeRename& before_rename,
                                 CopySync sync) {
  if (!active_) return "no bundle update in hand";
  if (sync == CopySync::kNow) {
    const int rc = SyncFile(work_);
    if (rc != 0) return "unable to write " + work_ + " to disk" + RcText(rc);
  }
  std::string error = Publish(before_rename);
  if (!error.empty()) return error;
  // The copy has left the work directory, which stays for the next add.
  KeptCopies().erase(work_);
  active_ = false;
  return "";
}

void BundleUpdate::Keep() {
  if (active_) KeptCopies().insert(work_);
}

std::string BundleUpdate::Publish(const BeforeRename& before_rename) {
  const auto prepare = [&before_rename](const std::string& bundle) {
    return before_rename ? before_rename(bundle) : std::string();
  };
  if (existed_) {
    // Someone else changed or replaced the bundle while the archiver
    // worked (a mailer that sent it): the copy would undo that.
    FileStamp now;
    if (ReadFileStamp(bundle_, &now) != 0 || now != stamp_) {
      return bundle_ + " changed while the packet was added; left as it is";
    }
    const std::string error = prepare(bundle_);
    if (!error.empty()) return error;
    if (watch_.Opened()) {
      opened_ = true;
      return bundle_ + " was opened by another process while the packet " +
             "was added; left as it is";
    }
    watch_.End();
    const int rc = ReplaceFile(work_, bundle_);
    return rc == 0 ? "" : "unable to replace " + bundle_ + RcText(rc);
  }
  // A new bundle never replaces a file: another run may have taken the
  // name for another node since it was chosen.
  for (;;) {
    const std::string error = prepare(bundle_);
    if (!error.empty()) return error;
    const int rc = RenameFile(work_, bundle_);
    if (rc == 0) return "";
    if (!FileExists(bundle_)) return "unable to rename " + work_ + RcText(rc);
    if (!NextFreeLastChar(&bundle_)) return "no free name beside " + bundle_;
  }
}

// What a failed archiver left goes with the whole directory, so that the
// next add starts in an empty one.
void BundleUpdate::Abandon() {
  watch_.End();
  if (!active_) return;
  KeptCopies().erase(work_);
  DropWorkDir(work_dir_);
  active_ = false;
}

std::vector<LeftFile> RemoveWorkDirs() {
  std::set<std::string> dirs = std::move(HeldWorkDirs());
  dirs.merge(DroppedWorkDirs());
  HeldWorkDirs().clear();
  DroppedWorkDirs().clear();
  std::vector<LeftFile> left;
  for (const std::string& dir : dirs) {
    int error = 0;
    if (!RemoveTree(dir, &error)) left.push_back({dir, error});
  }
  return left;
}

std::string WorkDirName(const std::string& directory, int pid) {
  return AddBackslash(directory) + kWorkDirPrefix + std::to_string(pid);
}

bool IsWorkDirName(const std::string& name, int* pid) {
  if (name.compare(0, kWorkDirPrefixSize, kWorkDirPrefix) != 0) return false;
  const std::string digits = name.substr(kWorkDirPrefixSize);
  if (digits.empty() || digits.size() > 9 ||
      digits.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  *pid = std::stoi(digits);
  return true;
}

std::vector<std::string> RemoveLeftoversOfStoppedRuns(
    const std::string& directory) {
  return RemoveLeftoversOfStoppedRuns(directory, ListEntries(directory));
}

std::vector<std::string> RemoveLeftoversOfStoppedRuns(
    const std::string& directory, const std::vector<DirEntry>& entries) {
  std::map<int, std::string> work_dirs;  // by process
  std::vector<std::string> files;
  std::set<int> recorded;  // processes with an add record here
  int pid = 0;
  for (const DirEntry& entry : entries) {
    const std::string path = AddBackslash(directory) + entry.name;
    if ((entry.attributes & kAttrDirectory) == 0) {
      files.push_back(entry.name);
      // Records finished since the listing are gone now.
      if (IsAddRecordName(entry.name, &pid) && FileExists(path)) {
        recorded.insert(pid);
      }
    } else if (IsWorkDirName(entry.name, &pid) && pid != CurrentProcessId() &&
               !ProcessMayExist(pid)) {
      work_dirs[pid] = path;
    }
  }
  std::vector<std::string> removed;
  for (const auto& dir : work_dirs) {
    if (recorded.count(dir.first) == 0 && RemoveTree(dir.second)) {
      removed.push_back(dir.second);
    }
  }
  // A flag's temporary file stays when its writer dies before naming it.
  for (const std::string& name : files) {
    if (RemoveLeftFlagTemporary(directory, name)) {
      removed.push_back(AddBackslash(directory) + name);
    }
  }
  return removed;
}

}  // namespace bundor
