// Process ids, directory locks and file claims, for the POSIX build.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/platform/platform.h"

namespace bundor {

int CurrentProcessId() { return static_cast<int>(::getpid()); }

bool ProcessMayExist(int pid) {
  if (pid <= 0) return true;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

// The lock is flock() on the directory itself: the kernel drops it when
// the process ends, however it ends, so a killed run never leaves it held.
struct DirectoryLock::State {
  int fd = -1;
};

DirectoryLock::DirectoryLock() = default;
DirectoryLock::~DirectoryLock() { Release(); }

int DirectoryLock::Acquire(const std::string& directory) {
  Release();
  int fd = ::open(directory.c_str(),
                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    ::close(fd);
    return error;
  }
  state_.reset(new State);
  state_->fd = fd;
  return 0;
}

void DirectoryLock::Release() {
  if (state_ && state_->fd >= 0) ::close(state_->fd);
  state_.reset();
}

// A claim is flock() on the file: the kernel drops it when the process
// ends, however it ends. The name is checked after the lock is had: a run
// that finished with the file meanwhile has removed or renamed it.
struct FileClaim::State {
  int fd = -1;
};

FileClaim::FileClaim() = default;
FileClaim::~FileClaim() { Release(); }

ClaimResult FileClaim::Acquire(const std::string& path) {
  Release();
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  // A file that is gone is not taken: the caller says what it says of a
  // file it cannot open.
  if (fd < 0) return ClaimResult::kFailed;
  ClaimResult result = ClaimResult::kClaimed;
  struct stat held, named;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    result = errno == EWOULDBLOCK ? ClaimResult::kTaken : ClaimResult::kFailed;
  } else if (::fstat(fd, &held) != 0 || ::lstat(path.c_str(), &named) != 0 ||
             held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
    result = ClaimResult::kTaken;
  }
  if (result != ClaimResult::kClaimed) {
    ::close(fd);
    return result;
  }
  state_.reset(new State);
  state_->fd = fd;
  return result;
}

void FileClaim::Release() {
  if (state_ && state_->fd >= 0) ::close(state_->fd);
  state_.reset();
}

}  // namespace bundor
