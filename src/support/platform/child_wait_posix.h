// Waiting for an archiver run that an interrupt may have to stop.
#ifndef BUNDOR_SUPPORT_PLATFORM_CHILD_WAIT_POSIX_H_
#define BUNDOR_SUPPORT_PLATFORM_CHILD_WAIT_POSIX_H_

#include <sys/types.h>

#include "support/platform/error_tail.h"

namespace bundor {

// The read end of the child's standard error (non-blocking; -1 when the
// child writes to ours), and where the end of its text is kept.
struct ErrorDrain {
  int fd = -1;
  ErrorTail* tail = nullptr;
};

// Waits for the child `pid`, which leads a process group of its own. When
// an interrupt arrives meanwhile (InterruptRequested), the whole group is
// sent SIGTERM, and SIGKILL if it has not ended a few seconds later, so
// that the run never waits for an archiver that will not end. Meanwhile
// the `drain` is emptied as text arrives, onto our standard error and
// into its tail, so that the child never waits for us. Gives 0 with the
// exit status (128 + signal for a child ended by a signal), or the error
// of waitpid.
int WaitForChildGroup(pid_t pid, int* exit_code, ErrorDrain drain);

}  // namespace bundor

#endif  // BUNDOR_SUPPORT_PLATFORM_CHILD_WAIT_POSIX_H_
