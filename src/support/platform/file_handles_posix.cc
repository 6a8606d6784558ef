// The file primitives of the POSIX build. Existing files are found by the
// name on disk that the path means (case_names_posix.h); new files are
// created under the name given.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "support/platform/case_names_posix.h"
#include "support/platform/file_handles.h"

namespace bundor {

namespace {

int PosixError() { return errno != 0 ? errno : EIO; }

int Descriptor(FileHandle file) { return static_cast<int>(file); }

// ---------------------------------------------------------------------------
// The locked-file test.
//
// POSIX has no share modes. The exclusive open must fail whenever any other
// process has the file open, in any mode. The kernel answers exactly that
// question when it grants a write lease: Linux grants F_WRLCK only when no
// other open file description exists for the file. The lease is released at
// once; a process that opens the file in that instant waits only until then
// (and its open makes the kernel send SIGIO, which PlatformInit ignores).
// Where leases are refused (EINVAL on file systems without them, EACCES for
// a file we do not own and no CAP_LEASE), the fallback scans /proc/*/fd for
// another descriptor of the same file; it sees the processes we may inspect,
// which are those of our own user (or all of them for root).

DIR* OpenDirectory(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) ::close(fd);
  return dir;
}

// True when one of the descriptors listed in `fd_dir` other than `own`
// refers to the file of `st`.
bool DescriptorDirHolds(const std::string& fd_dir, const std::string& own,
                        const struct stat& st) {
  DIR* fds = OpenDirectory(fd_dir);
  if (fds == nullptr) return false;
  bool found = false;
  while (dirent* fd = ::readdir(fds)) {
    if (fd->d_name[0] == '.' || own == fd->d_name) continue;
    struct stat other;
    if (::stat((fd_dir + fd->d_name).c_str(), &other) == 0 &&
        other.st_dev == st.st_dev && other.st_ino == st.st_ino) {
      found = true;
      break;
    }
  }
  ::closedir(fds);
  return found;
}

// True when a descriptor of `st`'s file other than our own `own_fd` is open
// in some process listed under /proc.
bool OpenElsewhere(const struct stat& st, int own_fd) {
  DIR* proc = OpenDirectory("/proc");
  if (proc == nullptr) return false;
  const std::string self = std::to_string(::getpid());
  bool found = false;
  while (!found) {
    dirent* process = ::readdir(proc);
    if (process == nullptr) break;
    const std::string pid = process->d_name;
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    found = DescriptorDirHolds("/proc/" + pid + "/fd/",
                               pid == self ? std::to_string(own_fd) : "", st);
  }
  ::closedir(proc);
  return found;
}

#if defined(F_SETLEASE)
// A lease break signal must never end the program, also where the lock test
// runs without PlatformInit (tests, tools); a handler installed by someone
// else is left alone.
void IgnoreLeaseBreaks() {
  static bool done = false;
  if (done) return;
  done = true;
  struct sigaction current;
  if (::sigaction(SIGIO, nullptr, &current) == 0 &&
      current.sa_handler == SIG_DFL) {
    ::signal(SIGIO, SIG_IGN);
  }
}
#endif

// 0 when no other process has the file of `fd` open, EBUSY when one has.
int CheckSoleOpener(int fd) {
#if defined(F_SETLEASE)
  IgnoreLeaseBreaks();
  if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    return 0;
  }
  if (errno == EAGAIN || errno == EBUSY) return EBUSY;
#endif
  struct stat st;
  if (::fstat(fd, &st) != 0) return PosixError();
  return OpenElsewhere(st, fd) ? EBUSY : 0;
}

// ---------------------------------------------------------------------------
// Opening.

// Opens an existing file by the name on disk that the path means; a
// directory is no file here, as on the file systems of the other builds.
// The open never waits (a FIFO without a writer would block it for
// ever); later reads and writes block as usual.
int OpenExisting(const std::string& path, int flags, int* fd,
                 bool regular_only = false) {
  std::string on_disk;
  struct stat st;
  int rc = FindOnDisk(path, &on_disk, &st);
  if (rc != 0) return rc;
  if (regular_only) flags |= O_NOFOLLOW;
  *fd = ::open(on_disk.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
  if (*fd < 0) return PosixError();
  int error = 0;
  if (::fstat(*fd, &st) != 0) {
    error = PosixError();
  } else if (S_ISDIR(st.st_mode)) {
    error = EISDIR;
  } else if (regular_only && !S_ISREG(st.st_mode)) {
    error = EINVAL;
  } else if (::fcntl(*fd, F_SETFL, ::fcntl(*fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    error = PosixError();
  }
  if (error != 0) ::close(*fd);
  return error;
}

int OpenDescriptor(const std::string& path, FileAccess access, int* fd) {
  switch (access) {
    case FileAccess::kRead:
      return OpenExisting(path, O_RDONLY, fd);
    case FileAccess::kReadRegular:
      return OpenExisting(path, O_RDONLY, fd, /*regular_only=*/true);
    case FileAccess::kReadWriteExclusive:
      return OpenExisting(path, O_RDWR, fd);
    case FileAccess::kAppend:
      return OpenExisting(path, O_WRONLY | O_APPEND, fd);
    case FileAccess::kCreateNew:
      *fd = ::open(path.c_str(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      return *fd < 0 ? PosixError() : 0;
    case FileAccess::kCreate:
      break;
  }
  *fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  return *fd < 0 ? PosixError() : 0;
}

}  // namespace

int RawOpen(const std::string& path, FileAccess access, FileHandle* file) {
  int fd = -1;
  int rc = OpenDescriptor(path, access, &fd);
  if (rc == 0 && access == FileAccess::kReadWriteExclusive) {
    rc = CheckSoleOpener(fd);
    if (rc != 0) ::close(fd);
  }
  if (rc == 0) *file = fd;
  return rc;
}

int64_t RawRead(FileHandle file, char* buffer, size_t size) {
  ssize_t n;
  do {
    n = ::read(Descriptor(file), buffer, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

int RawReadAt(FileHandle file, int64_t position, char* buffer, size_t size,
              size_t* got) {
  ssize_t n;
  do {
    n = ::pread(Descriptor(file), buffer, size, static_cast<off_t>(position));
  } while (n < 0 && errno == EINTR);
  if (n < 0) return PosixError();
  *got = static_cast<size_t>(n);
  return 0;
}

int RawWrite(FileHandle file, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(Descriptor(file), data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return PosixError();
    if (n == 0) return ENOSPC;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

int RawSync(FileHandle file) {
  return ::fsync(Descriptor(file)) != 0 ? PosixError() : 0;
}

int RawClose(FileHandle file) {
  return ::close(Descriptor(file)) != 0 ? PosixError() : 0;
}

int64_t RawSize(FileHandle file) {
  struct stat st;
  if (::fstat(Descriptor(file), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

int NotOpenError() { return EBADF; }
int BadArgumentError() { return EINVAL; }

}  // namespace bundor
