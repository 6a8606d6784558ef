// Which name on disk a path means, on file systems that keep the case of
// names. Only what is missing under its exact name is looked for in another
// case, and only from the nearest parent that exists as given, so a path
// that exists costs one lstat.
#include "support/platform/case_names_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "support/platform/dir_listings_posix.h"
#include "support/platform/platform.h"

namespace bundor {

namespace {

long g_listing_reads = 0;

// The listings of the run's NameMemory; none outside a run.
DirListings* g_listings = nullptr;

bool FindVariant(const std::string& dir, const std::string& name,
                 std::string* found, const struct stat* dir_st) {
  if (g_listings != nullptr) {
    return g_listings->FindVariant(dir, name, found, dir_st);
  }
  return ReadVariant(dir, name, found);
}

// The index just past each component of the path.
std::vector<size_t> ComponentEnds(const std::string& path) {
  std::vector<size_t> ends;
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '/' && (i + 1 == path.size() || path[i + 1] == '/')) {
      ends.push_back(i + 1);
    }
  }
  return ends;
}

// The number of leading components of the path that exist as given; the
// whole path is known to be missing. *st is what lstat told of the last of
// them (st_mode 0 when none exists).
size_t ExistingComponents(const std::string& path,
                          const std::vector<size_t>& ends, struct stat* st) {
  size_t count = ends.empty() ? 0 : ends.size() - 1;
  while (count > 0 &&
         ::lstat(path.substr(0, ends[count - 1]).c_str(), st) != 0) {
    --count;
  }
  if (count == 0) st->st_mode = 0;
  return count;
}

}  // namespace

char FoldCase(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

long DirectoryListingReads() { return g_listing_reads; }
void CountDirectoryListingRead() { ++g_listing_reads; }

bool ReadVariant(const std::string& dir, const std::string& name,
                 std::string* found) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(),
                  O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* handle = ::fdopendir(fd);
  if (handle == nullptr) {
    ::close(fd);
    return false;
  }
  bool ok = false;
  while (dirent* entry = ::readdir(handle)) {
    if (EqualIgnoringCase(entry->d_name, name)) {
      *found = entry->d_name;
      ok = true;
      break;
    }
  }
  ::closedir(handle);
  CountDirectoryListingRead();
  return ok;
}

int FindOnDisk(const std::string& path, std::string* on_disk, struct stat* st) {
  *on_disk = path;
  if (path.empty()) return ENOENT;
  if (::lstat(path.c_str(), st) == 0) return 0;
  const int error = errno;
  const std::vector<size_t> ends = ComponentEnds(path);
  struct stat parent_st;
  size_t k = ExistingComponents(path, ends, &parent_st);
  const struct stat* known_dir = k == 0 ? nullptr : &parent_st;
  size_t at = k == 0 ? 0 : ends[k - 1];
  std::string result = path.substr(0, at);
  // The first missing component is known to be missing as given; after a
  // component found in another case, the exact name is tried first again.
  bool changed = false;
  for (; k < ends.size(); ++k) {
    const size_t begin = path.find_first_not_of('/', at);
    result += path.substr(at, begin - at);
    const std::string name = path.substr(begin, ends[k] - begin);
    std::string found = name;
    if (!(changed && ::lstat((result + name).c_str(), st) == 0) &&
        !FindVariant(result, name, &found, known_dir)) {
      *on_disk = result + path.substr(begin);
      return error;
    }
    known_dir = nullptr;  // only the first directory was asked just now
    changed = changed || found != name;
    result += found;
    at = ends[k];
  }
  *on_disk = result + path.substr(at);
  return ::lstat(on_disk->c_str(), st) == 0 ? 0 : error;
}

std::string NameOnDisk(const std::string& path) {
  std::string on_disk;
  struct stat st;
  // When nothing is found, on_disk holds the name as asked, which is the
  // name to create.
  (void)FindOnDisk(path, &on_disk, &st);
  return on_disk;
}

struct NameMemory::State {
  DirListings listings;
  DirListings* previous = nullptr;
  ProgramPaths programs;
  ProgramPaths* previous_programs = nullptr;
};

namespace {
ProgramPaths* g_programs = nullptr;
}  // namespace

ProgramPaths* RunProgramPaths() { return g_programs; }

NameMemory::NameMemory() : state_(new State) {
  state_->previous = g_listings;
  g_listings = &state_->listings;
  state_->previous_programs = g_programs;
  g_programs = &state_->programs;
}

NameMemory::~NameMemory() {
  g_listings = state_->previous;
  g_programs = state_->previous_programs;
}

}  // namespace bundor
