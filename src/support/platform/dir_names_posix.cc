// A missing name is looked up without regard to case by reading its whole
// directory. The outbound of a big system holds thousands of files and every
// packet asks for several missing names (busy flags, flow files of unused
// flavours, free bundle names), so each directory read is remembered.
//
// Why a remembered listing is never stale: before it is used, every change
// the kernel has reported for the directory is applied to it. inotify queues
// an event inside the very system call that creates, removes or renames an
// entry, so a change that was complete before the lookup is in the queue
// when we drain it; a change still in progress is a race that a fresh read
// would lose as well. Timestamps are not used: a change within the same
// clock tick as the read would leave them equal. The watch is placed on the
// opened directory itself (through /proc/self/fd), so listing and watch
// belong to one inode; one stat() per lookup checks that the path still
// names that inode. Only local file systems take part: on network and FUSE
// file systems other hosts or daemons change entries without an event. A
// queue overflow forgets every listing.
#include "support/platform/dir_names_posix.h"

#if defined(__linux__)
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>
#endif

namespace bundor {

namespace {
long g_listing_reads = 0;
}  // namespace

long DirectoryListingReads() { return g_listing_reads; }

#if defined(__linux__)

namespace {

// The listings are a cache of the platform layer, not memory of the
// program: they bypass the counted allocation functions, so that the leak
// report stays exact.
template <typename T>
struct UncountedAllocator {
  using value_type = T;
  UncountedAllocator() = default;
  template <typename U>
  UncountedAllocator(const UncountedAllocator<U>&) {}
  T* allocate(size_t n) {
    void* block = std::malloc(n * sizeof(T));
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* block, size_t) { std::free(block); }
  bool operator==(const UncountedAllocator&) const { return true; }
  bool operator!=(const UncountedAllocator&) const { return false; }
};

using Name =
    std::basic_string<char, std::char_traits<char>, UncountedAllocator<char>>;

struct NameHash {
  size_t operator()(const Name& name) const {
    return std::hash<std::string_view>()(std::string_view(name));
  }
};

template <typename Key, typename Value>
using Map = std::unordered_map<Key, Value, std::hash<Key>, std::equal_to<Key>,
                               UncountedAllocator<std::pair<const Key, Value>>>;
using NameMap = std::unordered_map<
    Name, std::vector<Name, UncountedAllocator<Name>>, NameHash,
    std::equal_to<Name>,
    UncountedAllocator<
        std::pair<const Name, std::vector<Name, UncountedAllocator<Name>>>>>;
using PathMap =
    std::unordered_map<Name, int, NameHash, std::equal_to<Name>,
                       UncountedAllocator<std::pair<const Name, int>>>;

// More directories than a run touches; beyond it every listing is dropped.
constexpr size_t kMaxListings = 64;

constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                                IN_ONLYDIR;

// File systems on which every change of an entry passes through this
// kernel: ext2/3/4, tmpfs, XFS, Btrfs, F2FS.
bool IsLocalFileSystem(int fd) {
  struct statfs fs;
  if (::fstatfs(fd, &fs) != 0) return false;
  switch (static_cast<uint32_t>(fs.f_type)) {
    case 0xEF53u:      // ext2/3/4
    case 0x01021994u:  // tmpfs
    case 0x58465342u:  // XFS
    case 0x9123683Eu:  // Btrfs
    case 0xF2F52010u:  // F2FS
      return true;
    default:
      return false;
  }
}

Name Folded(const char* text) {
  Name name(text);
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

struct Listing {
  dev_t dev = 0;
  ino_t ino = 0;
  NameMap names;  // folded name -> the names in the directory

  void Add(const char* name) {
    std::vector<Name, UncountedAllocator<Name>>& same = names[Folded(name)];
    for (const Name& known : same) {
      if (known == name) return;
    }
    same.emplace_back(name);
  }

  void Remove(const char* name) {
    auto entry = names.find(Folded(name));
    if (entry == names.end()) return;
    auto& same = entry->second;
    for (auto it = same.begin(); it != same.end(); ++it) {
      if (*it == name) {
        same.erase(it);
        break;
      }
    }
    if (same.empty()) names.erase(entry);
  }
};

class DirNames {
 public:
  CachedLookup LookUp(const std::string& dir, const std::string& name,
                      std::string* found);

 private:
  bool Start();
  void Drain();
  void Apply(const struct inotify_event& event);
  void Forget(int wd);
  void ForgetAll();
  Listing* Current(const std::string& dir, const struct stat& st);
  Listing* Load(const std::string& dir);
  bool ReadEntries(int fd, Listing* listing);

  int fd_ = -1;
  bool failed_ = false;
  PathMap wd_of_path_;
  Map<int, Listing> listings_;
  // Devices found to hold a file system that takes no part, so that their
  // directories are not opened only to learn that again.
  Map<dev_t, bool> not_local_;
};

bool DirNames::Start() {
  if (fd_ >= 0) return true;
  if (failed_) return false;
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  failed_ = fd_ < 0;
  return !failed_;
}

void DirNames::Forget(int wd) {
  if (listings_.erase(wd) != 0) ::inotify_rm_watch(fd_, wd);
}

void DirNames::ForgetAll() {
  for (const auto& entry : listings_) ::inotify_rm_watch(fd_, entry.first);
  listings_.clear();
  wd_of_path_.clear();
}

void DirNames::Apply(const struct inotify_event& event) {
  if ((event.mask & IN_Q_OVERFLOW) != 0) {
    ForgetAll();
    return;
  }
  auto it = listings_.find(event.wd);
  if (it == listings_.end()) return;
  if ((event.mask &
       (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) != 0) {
    Forget(event.wd);
  } else if (event.len == 0) {
    return;
  } else if ((event.mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
    it->second.Add(event.name);
  } else if ((event.mask & (IN_DELETE | IN_MOVED_FROM)) != 0) {
    it->second.Remove(event.name);
  }
}

void DirNames::Drain() {
  alignas(struct inotify_event) char buffer[16384];
  for (;;) {
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    for (ssize_t at = 0; at < n;) {
      const auto* event =
          reinterpret_cast<const struct inotify_event*>(buffer + at);
      Apply(*event);
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
    }
  }
}

bool DirNames::ReadEntries(int fd, Listing* listing) {
  int copy = ::dup(fd);
  if (copy < 0) return false;
  DIR* handle = ::fdopendir(copy);
  if (handle == nullptr) {
    ::close(copy);
    return false;
  }
  while (dirent* entry = ::readdir(handle)) listing->Add(entry->d_name);
  ::closedir(handle);
  ++g_listing_reads;
  return true;
}

// Reads the directory under a watch on the very inode that is read.
Listing* DirNames::Load(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  Listing fresh;
  struct stat st;
  int wd = -1;
  if (::fstat(fd, &st) == 0) {
    if (IsLocalFileSystem(fd)) {
      const std::string self = "/proc/self/fd/" + std::to_string(fd);
      wd = ::inotify_add_watch(fd_, self.c_str(), kWatchMask);
    } else {
      not_local_[st.st_dev] = true;
    }
  }
  // A second path to a directory we already watch shares its watch.
  if (wd >= 0 && listings_.count(wd) == 0) {
    fresh.dev = st.st_dev;
    fresh.ino = st.st_ino;
    if (!ReadEntries(fd, &fresh)) {
      ::inotify_rm_watch(fd_, wd);
      wd = -1;
    }
  }
  ::close(fd);
  if (wd < 0) return nullptr;
  if (listings_.count(wd) == 0) {
    listings_.emplace(wd, std::move(fresh));
  }
  wd_of_path_[Name(dir.c_str())] = wd;
  return &listings_[wd];
}

// The listing of `dir` when it is known and the path still names it.
Listing* DirNames::Current(const std::string& dir, const struct stat& st) {
  auto path = wd_of_path_.find(Name(dir.c_str()));
  if (path == wd_of_path_.end()) return nullptr;
  auto it = listings_.find(path->second);
  if (it != listings_.end() && it->second.dev == st.st_dev &&
      it->second.ino == st.st_ino) {
    return &it->second;
  }
  wd_of_path_.erase(path);
  return nullptr;
}

CachedLookup DirNames::LookUp(const std::string& dir, const std::string& name,
                              std::string* found) {
  if (dir.empty() || dir[0] != '/' || !Start()) return CachedLookup::kUnknown;
  Drain();
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) return CachedLookup::kUnknown;
  if (not_local_.count(st.st_dev) != 0) return CachedLookup::kUnknown;
  Listing* listing = Current(dir, st);
  if (listing == nullptr) {
    if (listings_.size() >= kMaxListings) ForgetAll();
    listing = Load(dir);
    if (listing == nullptr) return CachedLookup::kUnknown;
    // Changes made while it was read are applied before it is used.
    Drain();
    listing = Current(dir, st);
    if (listing == nullptr) return CachedLookup::kUnknown;
  }
  auto entry = listing->names.find(Folded(name.c_str()));
  if (entry == listing->names.end()) return CachedLookup::kMissing;
  found->assign(entry->second.front().c_str());
  return CachedLookup::kFound;
}

}  // namespace

CachedLookup LookUpCaseVariant(const std::string& dir, const std::string& name,
                               std::string* found) {
  // Never destroyed: it outlives every static object that might use files.
  static DirNames* names = new (std::malloc(sizeof(DirNames))) DirNames;
  return names->LookUp(dir, name, found);
}

#else

// Elsewhere no kernel service is used here: every lookup reads the
// directory.
CachedLookup LookUpCaseVariant(const std::string&, const std::string&,
                               std::string*) {
  return CachedLookup::kUnknown;
}

#endif

}  // namespace bundor
