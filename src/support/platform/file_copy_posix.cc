// Durable updates of a file through a copy, for POSIX systems.
#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#if defined(__linux__)
#include <linux/fs.h>  // FICLONE
#endif

#include "support/platform/platform.h"

namespace bundor {

namespace {

// Falls back to EIO so that a failed call never reports 0.
int LastError() { return errno != 0 ? errno : EIO; }

FileStamp StampOf(const struct stat& st) {
  FileStamp stamp;
  // The device is shifted 40 bits left before the XOR, so the same inode number on two devices
  // usually gives two ids; for example, inode 5 on device 2 gives 5 ^ (2 << 40).
  stamp.id = static_cast<uint64_t>(st.st_ino) ^
             (static_cast<uint64_t>(st.st_dev) << 40);
  stamp.size = static_cast<int64_t>(st.st_size);
#if defined(__APPLE__)
  const struct timespec& modified = st.st_mtimespec;
#else
  const struct timespec& modified = st.st_mtim;
#endif
  // The time is in nanoseconds: 2 seconds and 5 ns give 2000000005.
  stamp.modified =
      static_cast<int64_t>(modified.tv_sec) * 1000000000 + modified.tv_nsec;
  return stamp;
}

// Shares the blocks of `from` where the file system can (btrfs, XFS).
bool Clone(int from, int to) {
#if defined(FICLONE)
  // FICLONE makes `to` share the blocks of `from`; if the ioctl fails, the caller copies the bytes
  // instead.
  return ::ioctl(to, FICLONE, from) == 0;
#else
  (void)from;
  (void)to;
  return false;
#endif
}

int CopyBytes(int from, int to) {
  std::vector<char> buffer(1 << 16);
  for (;;) {
    ssize_t got = ::read(from, buffer.data(), buffer.size());
    // A read cut short by a signal is retried; a read of 0 bytes marks the end of the file.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return LastError();
    if (got == 0) return 0;
    // Short writes are resumed until every byte read has been written.
    for (ssize_t done = 0; done < got;) {
      ssize_t put = ::write(to, buffer.data() + done, got - done);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return LastError();
      done += put;
    }
  }
}

// Opens a regular file (never through a link) for copying.
int OpenSource(const std::string& path, int* fd, struct stat* st) {
  *fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  // O_NOFOLLOW makes the open fail when the last part of the path is a link.
  if (*fd < 0) return LastError();
  int rc = 0;
  if (::fstat(*fd, st) != 0) {
    rc = LastError();
  } else if (!S_ISREG(st->st_mode)) {
    rc = EINVAL;
  }
  // The descriptor is closed on every failure and left open for the caller on success.
  if (rc != 0) ::close(*fd);
  return rc;
}

int SyncPath(const std::string& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return LastError();
  int rc = ::fsync(fd) == 0 ? 0 : LastError();
  ::close(fd);
  return rc;
}

}  // namespace

int CopyFileForUpdate(const std::string& from, const std::string& to,
                      FileStamp* from_stamp) {
  struct stat st;
  int in = -1;
  int rc = OpenSource(from, &in, &st);
  if (rc != 0) return rc;
  // O_EXCL makes the open fail when `to` exists, so nothing is overwritten; the copy takes the
  // source's permission bits.
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                   st.st_mode & 0777);
  if (out < 0) {
    rc = LastError();
    ::close(in);
    return rc;
  }
  rc = Clone(in, out) ? 0 : CopyBytes(in, out);
  // An error from closing the copy counts, because it can report a failed write; an error from
  // closing the source is ignored.
  if (::close(out) != 0 && rc == 0) rc = LastError();
  ::close(in);
  if (rc != 0) {
    ::unlink(to.c_str());
    return rc;
  }
  *from_stamp = StampOf(st);
  return 0;
}

int ReadFileStamp(const std::string& path, FileStamp* stamp) {
  struct stat st;
  // lstat stamps a link itself, not its target.
  if (::lstat(path.c_str(), &st) != 0) return LastError();
  *stamp = StampOf(st);
  return 0;
}

int SyncFile(const std::string& path) { return SyncPath(path, O_RDONLY); }

int SyncDirectory(const std::string& path) {
  // An empty path means the current directory.
  int rc = SyncPath(path.empty() ? "." : path, O_RDONLY | O_DIRECTORY);
  // Some file systems cannot sync a directory and keep it safe otherwise.
  return rc == EINVAL || rc == ENOTSUP ? 0 : rc;
}

// syncfs rather than an fsync of each path: one journal commit for the
// whole group instead of one per file (see bench/barrier_cost.cc).
int SyncTogether(const std::vector<std::string>& paths) {
  // syncfs flushes a whole file system, so one call per device covers every path on it.
  std::set<dev_t> synced;
  for (const std::string& path : paths) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
      // Paths that no longer exist are skipped.
      if (errno == ENOENT) continue;
      return LastError();
    }
    if (!synced.insert(st.st_dev).second) continue;
    // The file is opened only to reach its file system; O_NONBLOCK keeps a FIFO from blocking the
    // open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return LastError();
    const int rc = ::syncfs(fd) == 0 ? 0 : LastError();
    ::close(fd);
    if (rc != 0) return rc;
  }
  return 0;
}

int RemoveEmptyDir(const std::string& path) {
  // rmdir fails on a directory that still has entries.
  return ::rmdir(path.c_str()) == 0 ? 0 : LastError();
}

}  // namespace bundor
