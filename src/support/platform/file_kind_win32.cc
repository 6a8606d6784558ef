// What a directory entry is, for the Windows build.
#include <windows.h>

#include "support/platform/platform.h"

namespace bundor {

FileKind ExamineFile(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FileKind::kMissing;
  // Symbolic links and junctions are reparse points; they are never
  // followed out of the directories the program works in.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return FileKind::kLink;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return FileKind::kDirectory;
  }
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return FileKind::kOther;
  return FileKind::kRegular;
}

int64_t FreeDiskSpace(const std::string& path) {
  ULARGE_INTEGER available;
  if (!::GetDiskFreeSpaceExA(path.c_str(), &available, nullptr, nullptr)) {
    return -1;
  }
  return static_cast<int64_t>(available.QuadPart);
}

}  // namespace bundor
