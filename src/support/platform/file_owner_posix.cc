// Owner, group and permission bits of a rewritten file, on POSIX.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "support/platform/platform.h"

namespace bundor {

int CopyOwnership(const std::string& from, const std::string& to,
                  bool* owner_kept) {
  *owner_kept = true;
  struct stat old_file;
  if (::stat(from.c_str(), &old_file) != 0) return errno;
  // Only root may give a file away; any user may give it one of his own
  // groups. EPERM is the answer of a user who may not.
  if (::chown(to.c_str(), old_file.st_uid, old_file.st_gid) != 0) {
    if (errno != EPERM) return errno;
    if (::chown(to.c_str(), static_cast<uid_t>(-1), old_file.st_gid) != 0 &&
        errno != EPERM) {
      return errno;
    }
  }
  // After the owner, which may clear the set-id bits.
  if (::chmod(to.c_str(), old_file.st_mode & 07777) != 0) return errno;
  struct stat new_file;
  if (::stat(to.c_str(), &new_file) != 0) return errno;
  *owner_kept = new_file.st_uid == old_file.st_uid;
  return 0;
}

}  // namespace bundor
