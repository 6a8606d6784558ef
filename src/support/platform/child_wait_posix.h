// Waiting for an archiver run that an interrupt may have to stop.
#ifndef BUNDOR_SUPPORT_PLATFORM_CHILD_WAIT_POSIX_H_
#define BUNDOR_SUPPORT_PLATFORM_CHILD_WAIT_POSIX_H_

#include <sys/types.h>

namespace bundor {

// Waits for the child `pid`, which leads a process group of its own. When
// an interrupt arrives meanwhile (InterruptRequested), the whole group is
// sent SIGTERM, and SIGKILL if it has not ended a few seconds later, so
// that the run never waits for an archiver that will not end. Gives 0
// with the exit status (128 + signal for a child ended by a signal), or
// the error of waitpid.
int WaitForChildGroup(pid_t pid, int* exit_code);

}  // namespace bundor

#endif  // BUNDOR_SUPPORT_PLATFORM_CHILD_WAIT_POSIX_H_
