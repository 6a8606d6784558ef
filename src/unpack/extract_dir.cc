#include "unpack/extract_dir.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <system_error>
#include <vector>

#include "support/build.h"
#include "support/clock.h"
#include "support/file_tree.h"
#include "support/files.h"
#include "support/paths.h"
#include "support/platform/platform.h"
#include "support/text.h"

namespace bundor {

namespace {

// Names tried for one file when other processes keep taking them.
constexpr int kMaxMoveAttempts = 16;
// Bytes compared at a time.
constexpr int32_t kCompareChunk = 64 * 1024;

// Tells whether a name is taken.
using TakenTest = std::function<bool(const std::string&)>;

// The index of the dot before the extension, or the end of the path.
size_t BaseNameEnd(const std::string& path, size_t name_start) {
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < name_start) return path.size();
  return dot;
}

// The extension of a file name with its dot ("" when it has none); a name
// that is all extension (".pkt") keeps it.
std::string DottedExtension(const std::string& name) {
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? "" : name.substr(dot);
}

// Advances the name before the extension until `taken` is false for it.
bool NextNameKeepingExtension(std::string* path, const TakenTest& taken) {
  size_t start = FileNameStart(*path);
  size_t end = BaseNameEnd(*path, start);
  if (end == start) return false;
  size_t k = end - 1;
  while (taken(*path)) {
    if (!StepNameChar(&(*path)[k])) {
      if (k == start) return false;
      --k;
    }
  }
  return true;
}

// True when both files can be read and hold the same bytes.
bool SameContent(const std::string& a, const std::string& b) {
  ByteFile file_a, file_b;
  if (file_a.Open(a, ByteFile::Mode::kReadShared) != 0 ||
      file_b.Open(b, ByteFile::Mode::kReadShared) != 0) {
    return false;
  }
  const int64_t size = file_a.Size();
  if (size < 0 || size != file_b.Size()) return false;
  std::vector<char> bytes_a(kCompareChunk), bytes_b(kCompareChunk);
  for (int64_t position = 0; position < size; position += kCompareChunk) {
    const int32_t want =
        static_cast<int32_t>(std::min<int64_t>(kCompareChunk, size - position));
    int32_t got_a = 0, got_b = 0;
    if (file_a.ReadAt(position, bytes_a.data(), want, &got_a) != 0 ||
        file_b.ReadAt(position, bytes_b.data(), want, &got_b) != 0 ||
        got_a != want || got_b != want ||
        std::memcmp(bytes_a.data(), bytes_b.data(), want) != 0) {
      return false;
    }
  }
  return true;
}

// The name in `target_dir` for the file `path` called `name`: its own, an
// advanced one, or one made from the clock when those are used up; the
// first that is free or already holds the same bytes.
bool FindTarget(const std::string& path, const std::string& target_dir,
                const std::string& name, std::string* target) {
  TakenTest taken = [&path](const std::string& candidate) {
    return FileExists(candidate) && !SameContent(path, candidate);
  };
  if (NextNameKeepingExtension(target, taken)) return true;
  for (int attempt = 0; attempt < kMaxMoveAttempts; ++attempt) {
    *target = target_dir + UniqueTimeName() + DottedExtension(name);
    if (NextNameKeepingExtension(target, taken)) return true;
  }
  return false;
}

bool EndsInPkt(const std::string& name) {
  return name.size() >= 4 &&
         LowerString(name.substr(name.size() - 4)) == ".pkt";
}

// The name to deliver a packet under: lower case, as the tossers beside
// us expect, advanced while taken in `to`. A packet named only ".pkt" has
// no name to advance: it gets one.
bool ReadyName(const std::string& to, const std::string& name,
               std::string* target) {
  const std::string lower = LowerString(name);
  *target = to + (lower == ".pkt" ? "packet.pkt" : lower);
  return NextFreeKeepingExtension(target);
}

// *left counts the entries that stay below `from`.
bool GatherTree(const std::string& from, const std::string& to,
                std::string* failed, size_t* left) {
  OpenUpDirectory(from);
  std::vector<std::filesystem::directory_entry> entries;
  if (!ReadDirectoryEntries(from, &entries)) {
    *failed = from;
    return false;
  }
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    const std::string path = AddBackslash(from) + name;
    std::error_code error;
    const auto status = entry.symlink_status(error);
    ++*left;
    if (std::filesystem::is_directory(status)) {
      if (!GatherTree(path, to, failed, left)) return false;
      continue;
    }
    if (!std::filesystem::is_regular_file(status) || !EndsInPkt(name)) continue;
    std::string target;
    if (!ReadyName(to, name, &target) || RenameFile(path, target) != 0) {
      *failed = path;
      return false;
    }
    --*left;
  }
  return true;
}

}  // namespace

bool ReadyPackets(const std::string& directory,
                  std::vector<std::string>* names) {
  std::vector<std::filesystem::directory_entry> entries;
  if (!ReadDirectoryEntries(directory, &entries)) return false;
  for (const auto& entry : entries) {
    std::error_code error;
    const std::string name = entry.path().filename().string();
    // The name first: only a packet's is worth a look at the file.
    if (EndsInPkt(name) &&
        std::filesystem::is_regular_file(entry.symlink_status(error))) {
      names->push_back(name);
    }
  }
  std::sort(names->begin(), names->end());
  return true;
}

namespace {

// The parts of a work directory name: ".bundor-", the owner's process id,
// "-", 16 hexadecimal digits, ".tmp".
const char kWorkPrefix[] = ".bundor-";
const char kWorkSuffix[] = ".tmp";
constexpr size_t kRandomDigits = 16;
const char kNoteName[] = "deliver";
const char kArchiverDirName[] = "x";
// Longer than any note: a path of 255 characters and two numbers.
constexpr int32_t kMaxNote = 512;

bool AllDigits(const std::string& text) {
  return !text.empty() && text.size() <= 10 &&
         text.find_first_not_of("0123456789") == std::string::npos;
}

std::string RandomHex() {
  static const char kHex[] = "0123456789abcdef";
  std::random_device device;
  std::string digits;
  while (digits.size() < kRandomDigits) {
    uint32_t bits = device();
    for (int i = 0; i < 8; ++i, bits >>= 4) digits += kHex[bits & 0x0F];
  }
  return digits.substr(0, kRandomDigits);
}

}  // namespace

bool NextFreeKeepingExtension(std::string* path) {
  return NextNameKeepingExtension(
      path, [](const std::string& candidate) { return FileExists(candidate); });
}

bool MoveIntoDirectory(const std::string& path, const std::string& name,
                       const std::string& target_dir, std::string* moved_to) {
  std::string target = target_dir + name;
  for (int attempt = 0; attempt < kMaxMoveAttempts; ++attempt) {
    if (!FindTarget(path, target_dir, name, &target)) return false;
    if (FileExists(target)) {
      // Another process (a second run, a mailer receiving into the same
      // directory) may have put a packet under the free name just found:
      // only the same bytes make the copy redundant.
      if (!SameContent(path, target)) continue;
      // The same packet is there already: the copy goes.
      if (RemoveFile(path) != 0) return false;
      *moved_to = target;
      return true;
    }
    if (RenameFile(path, target) == 0) {
      *moved_to = target;
      return true;
    }
    // Only a name taken since the search is worth another try.
    if (!FileExists(target)) return false;
  }
  return false;
}

std::string WorkDirPattern() {
  return std::string(kWorkPrefix) + "*" + kWorkSuffix;
}

bool ParseWorkDirName(const std::string& name, int* pid) {
  const size_t prefix = sizeof kWorkPrefix - 1;
  const size_t suffix = sizeof kWorkSuffix - 1;
  if (name.size() < prefix + 1 + 1 + kRandomDigits + suffix ||
      name.compare(0, prefix, kWorkPrefix) != 0 ||
      name.compare(name.size() - suffix, suffix, kWorkSuffix) != 0) {
    return false;
  }
  const std::string middle = name.substr(prefix, name.size() - prefix - suffix);
  const size_t dash = middle.size() - kRandomDigits - 1;
  if (middle[dash] != '-' || dash == 0 || dash > 9 ||
      middle.find_first_not_of("0123456789") != dash ||
      middle.find_first_not_of("0123456789abcdef", dash + 1) !=
          std::string::npos) {
    return false;
  }
  *pid = std::stoi(middle.substr(0, dash));
  return true;
}

namespace {

// Empties the archiver's directory for the next bundle. The directory
// itself stays, as removing and making it again costs more than the run of
// a small bundle; one the archiver replaced (by a link, say) is made anew.
bool EmptyArchiverDir(const std::string& directory) {
  if (IsPlainDirectory(directory) && RemoveDirectoryContents(directory))
    return true;
  return RemoveTree(directory) && CreateDir(directory) == 0;
}

}  // namespace

bool GatherPackets(const std::string& from, const std::string& to,
                   std::string* failed, bool* emptied) {
  size_t left = 0;
  const bool gathered = GatherTree(from, AddBackslash(to), failed, &left);
  if (emptied != nullptr) *emptied = gathered && left == 0;
  return gathered;
}

std::string SyncDelivered(const std::string& unpack_dir) {
  const std::string directory = StripBackslash(unpack_dir);
  const int rc = SyncDirectory(directory);
  if (rc == 0) return "";
  return "unable to write " + directory + " to disk, rc=#" + std::to_string(rc);
}

// The note holds the fields separated by NUL, the one byte no path holds,
// and ends in "end", so that a note cut short by a kill is no note.
bool WriteDeliveryNote(const std::string& work_dir, const DeliveryNote& note,
                       bool sync) {
  TextFileWriter writer;
  if (writer.Create(AddBackslash(work_dir) + kNoteName) != 0) return false;
  const std::string text = note.bundle + '\0' +
                           std::to_string(static_cast<uint32_t>(note.size)) +
                           '\0' + std::to_string(note.time) + '\0' + "end";
  bool ok = writer.Write(text) == 0;
  ok = ok && (!sync || writer.Sync() == 0);
  return writer.Close() == 0 && ok;
}

void DeliveryPaths(const std::string& work_dir,
                   const std::vector<std::string>& names,
                   std::vector<std::string>* paths) {
  for (const std::string& name : names) {
    paths->push_back(AddBackslash(work_dir) + name);
  }
  paths->push_back(AddBackslash(work_dir) + kNoteName);
  paths->push_back(work_dir);
}

bool ReadDeliveryNote(const std::string& work_dir, DeliveryNote* note) {
  ByteFile file;
  if (file.Open(AddBackslash(work_dir) + kNoteName,
                ByteFile::Mode::kReadShared) != 0) {
    return false;
  }
  std::vector<char> bytes(kMaxNote);
  int32_t got = 0;
  if (file.ReadAt(0, bytes.data(), kMaxNote, &got) != 0) return false;
  std::vector<std::string> fields(1);
  for (int32_t i = 0; i < got; ++i) {
    if (bytes[i] == '\0') {
      fields.emplace_back();
    } else {
      fields.back() += bytes[i];
    }
  }
  if (fields.size() != 4 || fields[3] != "end" || fields[0].empty() ||
      !AllDigits(fields[1]) || !AllDigits(fields[2])) {
    return false;
  }
  note->bundle = fields[0];
  note->size = static_cast<int32_t>(std::stoll(fields[1]));
  note->time = static_cast<uint32_t>(std::stoull(fields[2]));
  return true;
}

void RemoveDeliveryNote(const std::string& work_dir) {
  // A note left behind only has a later recovery look for a bundle that is
  // gone by then (or is another file now) and clear the directory.
  (void)RemoveFile(DeliveryNotePath(work_dir));
}

std::string DeliveryNotePath(const std::string& work_dir) {
  return AddBackslash(work_dir) + kNoteName;
}

bool ReadFileIdentity(const std::string& path, DeliveryNote* note) {
  DirSearch search;
  DirEntry entry;
  if (search.First(path, kAllEntriesMask, &entry) != 0) return false;
  note->bundle = path;
  note->size = entry.size;
  note->time = entry.time;
  return true;
}

bool DeliverPackets(const std::string& work_dir, const std::string& unpack_dir,
                    std::string* failed) {
  std::vector<std::string> names;
  if (!ReadyPackets(work_dir, &names)) {
    *failed = work_dir;
    return false;
  }
  return DeliverPackets(work_dir, names, unpack_dir, failed);
}

bool DeliverPackets(const std::string& work_dir,
                    const std::vector<std::string>& names,
                    const std::string& unpack_dir, std::string* failed) {
  const std::string from = AddBackslash(work_dir);
  for (const std::string& name : names) {
    std::string moved_to;
    if (!MoveIntoDirectory(from + name, name, unpack_dir, &moved_to)) {
      *failed = from + name;
      return false;
    }
  }
  return true;
}

ExtractionDir::ExtractionDir(const std::string& unpack_dir)
    : unpack_dir_(unpack_dir) {}

ExtractionDir::~ExtractionDir() { (void)Remove(); }

bool ExtractionDir::Remove() {
  if (keep_slots_) {
    Keep();
    return true;
  }
  if (path_.empty()) return true;
  // The lock goes first (a lock file cannot be removed while it is held);
  // no other run touches the directory while this process lives.
  lock_.Release();
  const bool removed = RemoveTree(path_);
  path_.clear();
  return removed;
}

int ExtractionDir::Claim() {
  if (!path_.empty()) return 0;
  const std::string owner =
      kWorkPrefix + std::to_string(CurrentProcessId()) + "-";
  // A name that is taken (by anyone, for any reason) is never used; a new
  // random one is drawn until one is free or the directory cannot be made.
  for (;;) {
    const std::string candidate =
        unpack_dir_ + owner + RandomHex() + kWorkSuffix;
    const int rc = CreateDir(candidate);
    if (rc == 0) {
      path_ = candidate;
      break;
    }
    if (!FileExists(candidate)) return rc;
  }
  const int rc = lock_.Acquire(path_);
  if (rc == 0 && CreateDir(ArchiverDir()) == 0) return 0;
  // The error that counts is the one above; a leftover is recovered later.
  (void)RemoveTree(path_);
  path_.clear();
  return rc != 0 ? rc : EACCES;
}

int ExtractionDir::ClaimSlot() {
  if (const int rc = Claim()) return rc;
  if (!slot_.empty()) return 0;
  // Numbers are never used twice in a run; one taken by anyone is passed.
  for (;;) {
    const std::string candidate =
        AddBackslash(path_) + std::to_string(next_slot_++);
    const int rc = CreateDir(candidate);
    if (rc == 0) {
      slot_ = candidate;
      return 0;
    }
    if (!FileExists(candidate)) return rc;
  }
}

std::string ExtractionDir::TakeSlot() {
  std::string slot;
  slot.swap(slot_);
  return slot;
}

namespace {

// Removes the packets and the delivery note lying directly in `directory`;
// what else is there (the alias of a bundle) has an owner of its own.
bool RemoveReadyPackets(const std::string& directory) {
  std::vector<std::string> names;
  bool ok = ReadyPackets(directory, &names);
  for (const std::string& name : names) {
    ok = RemoveTree(AddBackslash(directory) + name) && ok;
  }
  RemoveDeliveryNote(directory);
  return ok;
}

}  // namespace

bool ExtractionDir::GatherIntoSlot(std::string* failed) {
  return GatherPackets(ArchiverDir(), slot_, failed, &archiver_dir_empty_);
}

bool ExtractionDir::ClearSlot() {
  if (path_.empty()) return true;
  // A gathering that moved everything out has left nothing to list again.
  bool ok = archiver_dir_empty_ || EmptyArchiverDir(ArchiverDir());
  archiver_dir_empty_ = false;
  if (!slot_.empty()) ok = RemoveReadyPackets(slot_) && ok;
  if (!ok) Keep();
  return ok;
}

bool ExtractionDir::Clear() {
  if (path_.empty()) return true;
  const bool own = RemoveReadyPackets(path_);
  const bool slot = ClearSlot();
  if (!own) Keep();
  return own && slot;
}

void ExtractionDir::Keep() {
  path_.clear();
  slot_.clear();
  lock_.Release();
}

std::vector<std::string> DeliverySlots(const std::string& work_dir) {
  std::vector<std::string> slots = {work_dir};
  std::vector<std::filesystem::directory_entry> entries;
  (void)ReadDirectoryEntries(work_dir, &entries);
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    std::error_code error;
    if (AllDigits(name) &&
        std::filesystem::is_directory(entry.symlink_status(error))) {
      slots.push_back(AddBackslash(work_dir) + name);
    }
  }
  return slots;
}

std::string ExtractionDir::ArchiverDir() const {
  return AddBackslash(path_) + kArchiverDirName;
}

}  // namespace bundor
