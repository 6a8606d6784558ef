// Part of the POSIX platform layer: UpdateWatch by a write lease.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "support/platform/platform.h"

namespace bundor {

namespace {

// The watch in hand: the descriptor that holds the lease, and whether a
// break was told. Only one watch is held at a time.
volatile sig_atomic_t g_opened = 0;
volatile sig_atomic_t g_fd = -1;

#if defined(F_SETLEASE)
// The opener waits until the lease is given up: it is given up at once, and
// the update that would have replaced the file is given up later.
void OnLeaseBreak(int) {
  const int saved = errno;
  g_opened = 1;
  const int fd = g_fd;
  if (fd >= 0) (void)::fcntl(fd, F_SETLEASE, F_UNLCK);
  errno = saved;
}
#endif

}  // namespace

struct UpdateWatch::State {
  int fd = -1;
  struct sigaction previous;
};

UpdateWatch::UpdateWatch() : state_(new State) {}

UpdateWatch::~UpdateWatch() { End(); }

WatchStart UpdateWatch::Begin(const std::string& path, int* error) {
  End();
#if defined(F_SETLEASE)
  const int fd =
      ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = errno;
    return WatchStart::kCannotTell;
  }
  struct sigaction action = {};
  action.sa_handler = OnLeaseBreak;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  (void)::sigaction(SIGIO, &action, &state_->previous);
  g_opened = 0;
  g_fd = fd;
  state_->fd = fd;
  if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) return WatchStart::kWatching;
  const int failure = errno;
  End();
  if (failure == EAGAIN || failure == EBUSY) return WatchStart::kInUse;
  *error = failure;
  return WatchStart::kCannotTell;
#else
  (void)path;
  *error = ENOTSUP;
  return WatchStart::kCannotTell;
#endif
}

bool UpdateWatch::Opened() const { return state_->fd >= 0 && g_opened != 0; }

void UpdateWatch::End() {
  if (state_->fd < 0) return;
  g_fd = -1;
#if defined(F_SETLEASE)
  (void)::fcntl(state_->fd, F_SETLEASE, F_UNLCK);
#endif
  ::close(state_->fd);
  state_->fd = -1;
  (void)::sigaction(SIGIO, &state_->previous, nullptr);
}

}  // namespace bundor
