// Process ids and directory locks, for the POSIX build.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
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

}  // namespace bundor
