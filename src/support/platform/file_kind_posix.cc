// What a directory entry is, for the POSIX build.
#include <sys/stat.h>
#include <sys/statvfs.h>

#include "support/platform/platform.h"

namespace bundor {

// lstat does not follow a link at the path, so a link is reported as kLink; any lstat failure, not
// only a missing file, gives kMissing.
FileKind ExamineFile(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return FileKind::kMissing;
  if (S_ISREG(st.st_mode)) return FileKind::kRegular;
  if (S_ISDIR(st.st_mode)) return FileKind::kDirectory;
  if (S_ISLNK(st.st_mode)) return FileKind::kLink;
  return FileKind::kOther;
}

int64_t FreeDiskSpace(const std::string& path) {
  struct statvfs vfs;
  if (::statvfs(path.c_str(), &vfs) != 0) return -1;
  // Free blocks available to unprivileged users times the fragment size gives bytes; -1 means
  // statvfs failed.
  return static_cast<int64_t>(vfs.f_bavail) *
         static_cast<int64_t>(vfs.f_frsize);
}

}  // namespace bundor
