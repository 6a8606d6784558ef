// Processes and flag files on POSIX systems.
//
// A flag is written into a hidden file of its own first and then given its
// name with link(2), which fails when the name exists: the flag appears
// whole, and its creation stays exclusive. A remover holds a write lock on
// the flag while it reads and removes it; the kernel drops the lock when a
// process dies, so a crash never leaves the flag held.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "support/platform/platform.h"

namespace bundor {

namespace {

int Errno() { return errno != 0 ? errno : EIO; }

// The hidden name beside `path` under which this process writes the file
// before it gets its name.
std::string TemporaryName(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(0, start) +
         FlagTemporaryName(path.substr(start), CurrentProcessId());
}

// Creates the file exclusively and writes the content into it. A file that
// cannot be written whole is removed again.
int WriteNewFile(const std::string& path, const std::string& content) {
  const int fd = ::open(
      path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return Errno();
  // A flag is a few bytes: one write, and anything short of all is a
  // failure (a full disk).
  const ssize_t n = ::write(fd, content.data(), content.size());
  int rc =
      n < 0 ? Errno() : (static_cast<size_t>(n) != content.size() ? ENOSPC : 0);
  if (::close(fd) != 0 && rc == 0) rc = Errno();
  if (rc != 0) ::unlink(path.c_str());
  return rc;
}

// True for the failures of link(2) that mean the file system has no hard
// links (some network and FAT mounts).
bool NoHardLinks(int error) {
  return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP ||
         error == ENOSYS || error == EMLINK;
}

// Removes the file of the open descriptor when `approve` agrees to its
// content and the name still means that file; the caller holds the lock.
// The name is checked last, right before the removal.
bool RemoveIfStillApproved(
    int fd, const std::string& path,
    const std::function<bool(const std::string&)>& approve) {
  char buffer[512];
  const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
  if (n < 0 || !approve(std::string(buffer, static_cast<size_t>(n)))) {
    return false;
  }
  struct stat opened, named;
  if (::fstat(fd, &opened) != 0 || ::lstat(path.c_str(), &named) != 0 ||
      opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
    return false;
  }
  return ::unlink(path.c_str()) == 0;
}

}  // namespace

std::string HostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

int CreateFileWithContent(const std::string& path, const std::string& content,
                          int* left_error) {
  if (left_error != nullptr) *left_error = 0;
  uint8_t attributes = 0;
  if (GetAttributes(path, &attributes) == 0) return EEXIST;
  const std::string temporary = TemporaryName(path);
  // Left over from a process of the same id that died at this point.
  ::unlink(temporary.c_str());
  int rc = WriteNewFile(temporary, content);
  if (rc != 0) return rc;
  rc = ::link(temporary.c_str(), path.c_str()) == 0 ? 0 : Errno();
  if (::unlink(temporary.c_str()) != 0 && left_error != nullptr) {
    *left_error = Errno();
  }
  // Without hard links, the file is created exclusively and written at
  // once; a reader may see it empty for that moment.
  if (NoHardLinks(rc)) rc = WriteNewFile(path, content);
  return rc;
}

bool RemoveFileIfApproved(
    const std::string& path,
    const std::function<bool(const std::string& content)>& approve) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  // Whoever holds the lock decides; another remover leaves the file alone.
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  const bool removed = ::fcntl(fd, F_SETLK, &lock) == 0 &&
                       RemoveIfStillApproved(fd, path, approve);
  ::close(fd);
  return removed;
}

}  // namespace bundor
