// Whether another process writes a file, told by a read lease: Linux
// grants one only while no process has the file open for writing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "support/platform/platform.h"

namespace bundor {

WriterState FindWriter(const std::string& path) {
#ifdef F_SETLEASE
  const int fd =
      open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return WriterState::kUnknown;
  WriterState state = WriterState::kNone;
  if (fcntl(fd, F_SETLEASE, F_RDLCK) != 0) {
    state = errno == EAGAIN ? WriterState::kWriting : WriterState::kUnknown;
  } else {
    (void)fcntl(fd, F_SETLEASE, F_UNLCK);
  }
  close(fd);
  return state;
#else
  (void)path;
  return WriterState::kUnknown;
#endif
}

int64_t SecondsSinceChange(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return -1;
  const int64_t age = static_cast<int64_t>(time(nullptr)) - info.st_mtime;
  return age < 0 ? 0 : age;
}

}  // namespace bundor
