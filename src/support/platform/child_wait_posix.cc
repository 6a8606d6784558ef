#include "support/platform/child_wait_posix.h"

#include <errno.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "support/platform/platform.h"

namespace bundor {

namespace {

// How long a stopped archiver may take to end after SIGTERM.
constexpr int kGraceSeconds = 5;

void NoteChild(int) {}

int ExitStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 255;
}

// The signals that wake the wait: the child's end and the interrupts.
// They are blocked except inside pselect, so none can slip in between the
// test and the sleep.
class WakeSignals {
 public:
  WakeSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGCHLD, SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, s);
    ::sigprocmask(SIG_BLOCK, &set, &saved_mask_);
    waiting_mask_ = saved_mask_;
    for (int s : {SIGCHLD, SIGINT, SIGTERM, SIGHUP}) {
      sigdelset(&waiting_mask_, s);
    }
    // SIGCHLD is ignored by default and would not end pselect.
    struct sigaction action = {};
    action.sa_handler = NoteChild;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGCHLD, &action, &saved_action_);
  }
  ~WakeSignals() {
    ::sigaction(SIGCHLD, &saved_action_, nullptr);
    ::sigprocmask(SIG_SETMASK, &saved_mask_, nullptr);
  }
  WakeSignals(const WakeSignals&) = delete;
  WakeSignals& operator=(const WakeSignals&) = delete;

  // Sleeps until a signal arrives or `fd` (when >= 0) can be read, or for
  // at most `seconds` when >= 0.
  void Sleep(int seconds, int fd) const {
    struct timespec limit = {seconds, 0};
    fd_set readable;
    FD_ZERO(&readable);
    if (fd >= 0) FD_SET(fd, &readable);
    ::pselect(fd + 1, fd >= 0 ? &readable : nullptr, nullptr, nullptr,
              seconds >= 0 ? &limit : nullptr, &waiting_mask_);
  }

 private:
  sigset_t saved_mask_;
  sigset_t waiting_mask_;
  struct sigaction saved_action_;
};

// Writes all of the text to our standard error, as the child would have.
void PassOn(const char* bytes, ssize_t count) {
  while (count > 0) {
    const ssize_t written = ::write(2, bytes, static_cast<size_t>(count));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes += written;
    count -= written;
  }
}

// Takes what the child has written so far; closes the drain at the end of
// the text or, when `last`, once nothing more is there to read: the child
// has ended, and what it started may hold the pipe open for ever.
void Empty(ErrorDrain* drain, bool last) {
  char buffer[4096];
  while (drain->fd >= 0) {
    const ssize_t got = ::read(drain->fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got > 0) {
      PassOn(buffer, got);
      drain->tail->Add(buffer, static_cast<size_t>(got));
      continue;
    }
    if (got < 0 && errno == EAGAIN && !last) return;
    ::close(drain->fd);
    drain->fd = -1;
  }
}

time_t Now() {
  struct timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec;
}

}  // namespace

int WaitForChildGroup(pid_t pid, int* exit_code, ErrorDrain drain) {
  WakeSignals wake;
  bool stopping = false;
  time_t kill_at = 0;
  for (;;) {
    int status = 0;
    Empty(&drain, false);
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      Empty(&drain, true);
      // What the stopped shell left running goes with it.
      if (stopping) ::kill(-pid, SIGKILL);
      *exit_code = ExitStatus(status);
      return 0;
    }
    if (done < 0 && errno != EINTR) {
      const int error = errno;
      Empty(&drain, true);
      return error;
    }
    if (InterruptRequested() && !stopping) {
      stopping = true;
      kill_at = Now() + kGraceSeconds;
      ::kill(-pid, SIGTERM);
    } else if (stopping && Now() >= kill_at) {
      ::kill(-pid, SIGKILL);
    }
    wake.Sleep(stopping ? 1 : -1, drain.fd);
  }
}

}  // namespace bundor
