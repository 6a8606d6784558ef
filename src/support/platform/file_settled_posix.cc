// Whether a file that the locked-file test calls free may still be written
// by a program it cannot see, for POSIX systems.
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "support/platform/platform.h"

namespace bundor {

namespace {

// How long after its last change such a file counts as still being
// written.
constexpr time_t kUnsettledSeconds = 10;

}  // namespace

bool MayStillBeWritten(const std::string& path) {
  // Root sees every process under /proc, and the owner of a file may take
  // the lease that tells whether anyone has it open; everybody else sees
  // only the open files of their own user.
  struct stat st;
  if (::geteuid() == 0 || ::lstat(path.c_str(), &st) != 0 ||
      st.st_uid == ::geteuid()) {
    return false;
  }
  // A clock set back puts the time of a file written before into the
  // future; far enough from now either way, the file has settled.
  const time_t now = ::time(nullptr);
  const time_t age = now > st.st_mtime ? now - st.st_mtime : st.st_mtime - now;
  return age < kUnsettledSeconds;
}

}  // namespace bundor
