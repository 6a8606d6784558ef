#include "unpack/extract_dir.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

#include "support/clock.h"
#include "support/files.h"
#include "support/paths.h"
#include "support/platform/platform.h"
#include "support/text.h"

namespace bundor {

namespace {

// Directories tried for one extraction before giving up on a private one.
constexpr int kMaxExtractionDirs = 1000;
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

// The entries of a directory, all read before any of them is moved. False
// when the directory cannot be read.
bool ReadEntries(const std::string& directory,
                 std::vector<std::filesystem::directory_entry>* entries) {
  std::error_code error;
  std::filesystem::directory_iterator it(directory, error);
  for (; !error && it != std::filesystem::directory_iterator();
       it.increment(error)) {
    entries->push_back(*it);
  }
  return !error;
}

void DeliverTree(const std::string& directory, const std::string& unpack_dir,
                 std::vector<std::string>* failed);

// Delivers one entry. Links are never followed: a link extracted from a
// bundle could lead out of the directory, and moving what it points to, or
// handing the link itself to a tosser, would touch files that are no mail.
// Links and special files are removed; they are no packets.
void DeliverEntry(const std::filesystem::directory_entry& entry,
                  const std::string& directory, const std::string& unpack_dir,
                  std::vector<std::string>* failed) {
  std::string name = entry.path().filename().string();
  std::string path = AddBackslash(directory) + name;
  std::error_code error;
  std::filesystem::file_status status = entry.symlink_status(error);
  if (std::filesystem::is_directory(status)) {
    DeliverTree(path, unpack_dir, failed);
  } else if (std::filesystem::is_regular_file(status)) {
    std::string moved_to;
    if (!MoveIntoDirectory(path, name, unpack_dir, &moved_to)) {
      failed->push_back(path);
    }
  } else {
    std::filesystem::remove(path, error);
  }
}

// Delivers what the directory holds; the directory itself stays. False
// when it cannot be read.
bool DeliverEntries(const std::string& directory, const std::string& unpack_dir,
                    std::vector<std::string>* failed) {
  std::vector<std::filesystem::directory_entry> entries;
  if (!ReadEntries(directory, &entries)) {
    failed->push_back(directory);
    return false;
  }
  for (const auto& entry : entries) {
    DeliverEntry(entry, directory, unpack_dir, failed);
  }
  return true;
}

// Removes a directory only when it is empty.
void RemoveIfEmpty(const std::string& directory) {
  std::error_code error;
  std::filesystem::remove(directory, error);
}

void DeliverTree(const std::string& directory, const std::string& unpack_dir,
                 std::vector<std::string>* failed) {
  if (DeliverEntries(directory, unpack_dir, failed)) RemoveIfEmpty(directory);
}

}  // namespace

bool NextFreeKeepingExtension(std::string* path) {
  return NextNameKeepingExtension(
      path, [](const std::string& candidate) { return FileExists(candidate); });
}

bool CreateExtractionDir(const std::string& unpack_dir,
                         std::string* directory) {
  for (int n = 0; n < kMaxExtractionDirs; ++n) {
    std::string candidate =
        unpack_dir + ".bundor-" + std::to_string(n) + ".tmp";
    // Creating the directory is the test and the claim in one step, so two
    // runs never share one.
    if (CreateDir(candidate) == 0) {
      *directory = candidate;
      return true;
    }
    if (!FileExists(candidate)) return false;
  }
  return false;
}

bool MoveIntoDirectory(const std::string& path, const std::string& name,
                       const std::string& target_dir, std::string* moved_to) {
  std::string target = target_dir + name;
  for (int attempt = 0; attempt < kMaxMoveAttempts; ++attempt) {
    if (!FindTarget(path, target_dir, name, &target)) return false;
    if (FileExists(target)) {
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

std::vector<std::string> DeliverExtractedFiles(const std::string& directory,
                                               const std::string& unpack_dir) {
  std::vector<std::string> failed;
  // An unreadable directory is in `failed` already, which is what the
  // caller reports.
  (void)DeliverEntries(directory, unpack_dir, &failed);
  return failed;
}

ExtractionDir::ExtractionDir(const std::string& unpack_dir)
    : unpack_dir_(unpack_dir) {}

ExtractionDir::~ExtractionDir() { Release(); }

const std::string& ExtractionDir::Path() {
  if (path_.empty() && !CreateExtractionDir(unpack_dir_, &path_)) {
    path_.clear();
  }
  return path_;
}

void ExtractionDir::Release() {
  if (path_.empty()) return;
  RemoveIfEmpty(path_);
  path_.clear();
}

}  // namespace bundor
