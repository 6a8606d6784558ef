// The file primitives of the Win32 build. The file system ignores the case
// of names itself, and the share modes do the locked-file test: the
// exclusive open denies every other access and so fails while any other
// handle to the file is open, and for a read-only file. No handle is
// inheritable: a child program inherits the console, not the bundle or
// packet that is open meanwhile.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "support/platform/file_handles.h"

namespace bundor {

namespace {

int WinError() {
  DWORD error = ::GetLastError();
  return error != 0 ? static_cast<int>(error) : ERROR_GEN_FAILURE;
}

HANDLE Win(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

// Share modes: readers let everybody else go on; writers let others read
// and write, as the C runtime's fopen does.
constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;

struct OpenWay {
  DWORD access;
  DWORD share;
  DWORD disposition;
};

OpenWay WayOf(FileAccess access) {
  switch (access) {
    case FileAccess::kRead:
    case FileAccess::kReadRegular:
      return {GENERIC_READ, kShareAll, OPEN_EXISTING};
    case FileAccess::kReadWriteExclusive:
      return {GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING};
    case FileAccess::kAppend:
      // Append access alone: every write goes to the end of the file, also
      // when another program appends meanwhile.
      return {FILE_APPEND_DATA | SYNCHRONIZE, kShareReadWrite, OPEN_EXISTING};
    case FileAccess::kCreateNew:
      return {GENERIC_WRITE, kShareReadWrite, CREATE_NEW};
    case FileAccess::kCreate:
      break;
  }
  return {GENERIC_WRITE, kShareReadWrite, CREATE_ALWAYS};
}

}  // namespace

int RawOpen(const std::string& path, FileAccess access, FileHandle* file) {
  const OpenWay way = WayOf(access);
  HANDLE handle =
      ::CreateFileA(path.c_str(), way.access, way.share, nullptr,
                    way.disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return WinError();
  // Devices and pipes are no bundles or packets.
  if (access == FileAccess::kReadRegular &&
      ::GetFileType(handle) != FILE_TYPE_DISK) {
    ::CloseHandle(handle);
    return ERROR_INVALID_PARAMETER;
  }
  *file = reinterpret_cast<FileHandle>(handle);
  return 0;
}

int64_t RawRead(FileHandle file, char* buffer, size_t size) {
  DWORD got = 0;
  if (!::ReadFile(Win(file), buffer, static_cast<DWORD>(size), &got, nullptr)) {
    return -1;
  }
  return static_cast<int64_t>(got);
}

int RawReadAt(FileHandle file, int64_t position, char* buffer, size_t size,
              size_t* got) {
  const uint64_t at = static_cast<uint64_t>(position);
  OVERLAPPED where = {};
  where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
  where.OffsetHigh = static_cast<DWORD>(at >> 32);
  DWORD n = 0;
  *got = 0;
  if (!::ReadFile(Win(file), buffer, static_cast<DWORD>(size), &n, &where)) {
    return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : WinError();
  }
  *got = n;
  return 0;
}

int RawWrite(FileHandle file, const char* data, size_t size) {
  while (size > 0) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1u << 20));
    DWORD written = 0;
    if (!::WriteFile(Win(file), data, chunk, &written, nullptr)) {
      return WinError();
    }
    if (written == 0) return ERROR_DISK_FULL;
    data += written;
    size -= written;
  }
  return 0;
}

int RawSync(FileHandle file) {
  return ::FlushFileBuffers(Win(file)) ? 0 : WinError();
}

int RawClose(FileHandle file) {
  return ::CloseHandle(Win(file)) ? 0 : WinError();
}

int64_t RawSize(FileHandle file) {
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(Win(file), &size)) return -1;
  return static_cast<int64_t>(size.QuadPart);
}

int NotOpenError() { return ERROR_INVALID_HANDLE; }
int BadArgumentError() { return ERROR_INVALID_PARAMETER; }

}  // namespace bundor
