// Remembered directory listings, kept current by inotify. The outbound of a
// big system holds thousands of files and every packet asks for several
// missing names (busy flags, flow files of unused flavours, free bundle
// names), so each directory read is remembered for the run.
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
// file systems other hosts or daemons change entries without an event, so
// there every lookup reads the directory. A queue overflow forgets every
// listing.
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "support/platform/dir_listings_posix.h"

namespace bundor {

namespace {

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

std::string Folded(const std::string& text) {
  std::string name = text;
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

struct Listing {
  dev_t dev = 0;
  ino_t ino = 0;
  // Folded name -> the names of the directory that fold to it.
  std::unordered_map<std::string, std::vector<std::string>> names;

  void Add(const std::string& name) {
    std::vector<std::string>& same = names[Folded(name)];
    for (const std::string& known : same) {
      if (known == name) return;
    }
    same.push_back(name);
  }

  void Remove(const std::string& name) {
    auto entry = names.find(Folded(name));
    if (entry == names.end()) return;
    std::vector<std::string>& same = entry->second;
    for (auto it = same.begin(); it != same.end(); ++it) {
      if (*it == name) {
        same.erase(it);
        break;
      }
    }
    if (same.empty()) names.erase(entry);
  }
};

}  // namespace

struct DirListings::State {
  ~State();
  bool Start();
  void Drain();
  void Apply(const struct inotify_event& event);
  void Forget(int wd);
  void ForgetAll();
  Listing* Current(const std::string& dir, const struct stat& st);
  Listing* Load(const std::string& dir);
  int Watch(int fd, const struct stat& st);
  Listing* Find(const std::string& dir, const struct stat* dir_st);

  int fd = -1;
  bool failed = false;
  std::unordered_map<std::string, int> wd_of_path;
  std::unordered_map<int, Listing> listings;
  // Devices found to hold a file system that takes no part, so that their
  // directories are not opened only to learn that again.
  std::unordered_set<dev_t> not_local;
};

DirListings::State::~State() {
  if (fd >= 0) ::close(fd);
}

bool DirListings::State::Start() {
  if (fd >= 0) return true;
  if (failed) return false;
  fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  failed = fd < 0;
  return !failed;
}

void DirListings::State::Forget(int wd) {
  if (listings.erase(wd) != 0) ::inotify_rm_watch(fd, wd);
}

void DirListings::State::ForgetAll() {
  for (const auto& entry : listings) ::inotify_rm_watch(fd, entry.first);
  listings.clear();
  wd_of_path.clear();
}

void DirListings::State::Apply(const struct inotify_event& event) {
  if ((event.mask & IN_Q_OVERFLOW) != 0) {
    ForgetAll();
    return;
  }
  auto it = listings.find(event.wd);
  if (it == listings.end()) return;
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

void DirListings::State::Drain() {
  alignas(struct inotify_event) char buffer[16384];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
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

namespace {

bool ReadEntries(int fd, Listing* listing) {
  int copy = ::dup(fd);
  if (copy < 0) return false;
  DIR* handle = ::fdopendir(copy);
  if (handle == nullptr) {
    ::close(copy);
    return false;
  }
  while (dirent* entry = ::readdir(handle)) listing->Add(entry->d_name);
  ::closedir(handle);
  CountDirectoryListingRead();
  return true;
}

}  // namespace

// Places a watch on the opened directory itself; -1 where the file system
// takes no part (remembered, so that it is not asked again).
int DirListings::State::Watch(int dir_fd, const struct stat& st) {
  if (!IsLocalFileSystem(dir_fd)) {
    not_local.insert(st.st_dev);
    return -1;
  }
  const std::string self = "/proc/self/fd/" + std::to_string(dir_fd);
  return ::inotify_add_watch(fd, self.c_str(), kWatchMask);
}

// Reads the directory under a watch on the very inode that is read.
Listing* DirListings::State::Load(const std::string& dir) {
  int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return nullptr;
  struct stat st;
  int wd = ::fstat(dir_fd, &st) == 0 ? Watch(dir_fd, st) : -1;
  // A second path to a directory we already watch shares its watch.
  if (wd >= 0 && listings.count(wd) == 0) {
    Listing fresh;
    fresh.dev = st.st_dev;
    fresh.ino = st.st_ino;
    if (ReadEntries(dir_fd, &fresh)) {
      listings.emplace(wd, std::move(fresh));
    } else {
      ::inotify_rm_watch(fd, wd);
      wd = -1;
    }
  }
  ::close(dir_fd);
  if (wd < 0) return nullptr;
  wd_of_path[dir] = wd;
  return &listings[wd];
}

// The listing of `dir` when it is known and the path still names it.
Listing* DirListings::State::Current(const std::string& dir,
                                     const struct stat& st) {
  auto path = wd_of_path.find(dir);
  if (path == wd_of_path.end()) return nullptr;
  auto it = listings.find(path->second);
  if (it != listings.end() && it->second.dev == st.st_dev &&
      it->second.ino == st.st_ino) {
    return &it->second;
  }
  wd_of_path.erase(path);
  return nullptr;
}

// The current listing of `dir`, loaded when needed; nullptr where none can
// be trusted (a relative path, a file system that takes no part, no
// inotify).
Listing* DirListings::State::Find(const std::string& dir,
                                  const struct stat* dir_st) {
  if (dir.empty() || dir[0] != '/' || !Start()) return nullptr;
  Drain();
  struct stat st;
  // A directory that lstat found is no link: stat would tell the same.
  if (dir_st != nullptr && S_ISDIR(dir_st->st_mode)) {
    st = *dir_st;
  } else if (::stat(dir.c_str(), &st) != 0) {
    return nullptr;
  }
  if (not_local.count(st.st_dev) != 0) return nullptr;
  Listing* listing = Current(dir, st);
  if (listing != nullptr) return listing;
  if (listings.size() >= kMaxListings) ForgetAll();
  if (Load(dir) == nullptr) return nullptr;
  // Changes made while it was read are applied before it is used.
  Drain();
  return Current(dir, st);
}

DirListings::DirListings() : state_(new State) {}
DirListings::~DirListings() = default;

bool DirListings::FindVariant(const std::string& dir, const std::string& name,
                              std::string* found, const struct stat* dir_st) {
  Listing* listing = state_->Find(dir, dir_st);
  if (listing == nullptr) return ReadVariant(dir, name, found);
  auto entry = listing->names.find(Folded(name));
  if (entry == listing->names.end()) return false;
  *found = entry->second.front();
  return true;
}

}  // namespace bundor
