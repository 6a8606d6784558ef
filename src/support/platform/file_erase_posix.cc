// Erasing groups of files side by side on POSIX systems: where the file
// system discards the blocks of an erased file, each unlink waits for the
// device, and the waits of different files overlap.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>

#include "support/platform/platform.h"

namespace bundor {

namespace {

// Beyond this the device's queue, not the number of callers, sets the pace.
constexpr std::size_t kMaxWorkers = 4;
// A thread costs about as much to start as a file's erasure may wait, so
// each has several groups to erase; a few groups go on the calling thread.
constexpr std::size_t kGroupsPerWorker = 4;

using Groups = std::vector<std::vector<std::string>>;

// Only system calls on the given names: a worker shares nothing else.
ErasedGroup EraseInOrder(const std::vector<std::string>& group) {
  ErasedGroup result;
  for (const std::string& path : group) {
    if (::unlink(path.c_str()) != 0) {
      result.error = errno != 0 ? errno : EIO;
      break;
    }
    ++result.erased;
  }
  return result;
}

// The workers take the next group until none is left.
void Work(const Groups& groups, std::atomic<std::size_t>* next,
          std::vector<ErasedGroup>* results) {
  for (std::size_t i = next->fetch_add(1); i < groups.size();
       i = next->fetch_add(1)) {
    (*results)[i] = EraseInOrder(groups[i]);
  }
}

// False when the system has no thread to give: the others do the work.
bool StartWorker(const Groups& groups, std::atomic<std::size_t>* next,
                 std::vector<ErasedGroup>* results,
                 std::vector<std::thread>* workers) {
  try {
    workers->emplace_back(Work, std::cref(groups), next, results);
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

// The interrupts stay with the main thread, whose handler stops the run:
// the workers start with them blocked, and the main thread gets its own
// mask back (with any interrupt that came meanwhile) once they run.
class InterruptsHeld {
 public:
  InterruptsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, s);
    pthread_sigmask(SIG_BLOCK, &held, &saved_);
  }
  ~InterruptsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace

std::vector<ErasedGroup> EraseGroups(const Groups& groups) {
  std::vector<ErasedGroup> results(groups.size());
  std::atomic<std::size_t> next{0};
  const std::size_t workers_wanted =
      (groups.size() + kGroupsPerWorker - 1) / kGroupsPerWorker;
  const std::size_t helpers =
      std::min(kMaxWorkers, std::max<std::size_t>(workers_wanted, 1)) - 1;
  std::vector<std::thread> workers;
  {
    const InterruptsHeld held;
    for (std::size_t i = 0; i < helpers; ++i) {
      if (!StartWorker(groups, &next, &results, &workers)) break;
    }
  }
  // The calling thread erases too, so a few groups need no other thread.
  Work(groups, &next, &results);
  for (std::thread& worker : workers) worker.join();
  return results;
}

}  // namespace bundor
