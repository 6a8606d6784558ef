// Durable updates of a file through a copy, for Win32.
#include <windows.h>

#include <string>
#include <vector>

#include "support/platform/platform.h"

namespace bundor {

namespace {

int LastError() {
  DWORD error = ::GetLastError();
  // Falls back to ERROR_GEN_FAILURE so that a failed call never reports 0.
  return error != 0 ? static_cast<int>(error) : ERROR_GEN_FAILURE;
}

int StampOfHandle(HANDLE file, FileStamp* stamp) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(file, &info)) return LastError();
  // The two halves of the file index form a 64-bit id.
  stamp->id =
      (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  stamp->size =
      (static_cast<int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  // The last write time as a 64-bit FILETIME, counted in 100-nanosecond units.
  stamp->modified = static_cast<int64_t>(
      (static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
      info.ftLastWriteTime.dwLowDateTime);
  return 0;
}

HANDLE OpenForStamp(const std::string& path, DWORD access) {
  // Read, write and delete sharing keeps the open from blocking other users of the file;
  // OPEN_EXISTING makes a missing path fail.
  return ::CreateFileA(path.c_str(), access,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

int CopyFileForUpdate(const std::string& from, const std::string& to,
                      FileStamp* from_stamp) {
  FileStamp stamp;
  // The stamp is read before the copy; if the source changes in between, it describes the older
  // state.
  int rc = ReadFileStamp(from, &stamp);
  if (rc != 0) return rc;
  // CopyFileA copies the data and the attributes; it fails when `to` exists.
  if (!::CopyFileA(from.c_str(), to.c_str(), TRUE)) return LastError();
  *from_stamp = stamp;
  return 0;
}

int ReadFileStamp(const std::string& path, FileStamp* stamp) {
  // An access of 0 is enough to read the file's information without opening its data.
  HANDLE file = OpenForStamp(path, 0);
  if (file == INVALID_HANDLE_VALUE) return LastError();
  int rc = StampOfHandle(file, stamp);
  ::CloseHandle(file);
  return rc;
}

int SyncFile(const std::string& path) {
  // FlushFileBuffers needs write access, so the file is opened with GENERIC_WRITE.
  HANDLE file = OpenForStamp(path, GENERIC_WRITE);
  if (file == INVALID_HANDLE_VALUE) return LastError();
  int rc = ::FlushFileBuffers(file) ? 0 : LastError();
  ::CloseHandle(file);
  return rc;
}

// NTFS records the entries of a directory in its journal itself, and the
// replacing rename is written through (ReplaceFile); nothing to ask.
int SyncDirectory(const std::string&) { return 0; }

int SyncTogether(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    // Missing paths and directories are skipped; each remaining file is flushed on its own.
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      continue;
    }
    const int rc = SyncFile(path);
    // A file that vanishes between the attribute check and the open is not an error.
    if (rc != 0 && rc != ERROR_FILE_NOT_FOUND) return rc;
  }
  return 0;
}

int RemoveEmptyDir(const std::string& path) {
  // RemoveDirectoryA fails on a directory that still has entries.
  return ::RemoveDirectoryA(path.c_str()) ? 0 : LastError();
}

}  // namespace bundor
