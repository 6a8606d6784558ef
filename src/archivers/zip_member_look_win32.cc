// zip on Windows: the DOS attributes and the extended time field.
#include <windows.h>
#include <zip.h>

#include <cstdint>
#include <string>
#include <vector>

#include "archivers/zip_member_look.h"

namespace bundor {

namespace {

constexpr uint16_t kTimeField = 0x5455;  // "UT", extended timestamp
// 100 ns ticks from 1601 to 1970.
constexpr int64_t kUnixEpochTicks = 116444736000000000LL;
constexpr int64_t kTicksPerSecond = 10000000LL;

int64_t UnixSeconds(const FILETIME& time) {
  const int64_t ticks =
      (static_cast<int64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return (ticks - kUnixEpochTicks) / kTicksPerSecond;
}

// The modification time, with the access time in the local header.
std::vector<ZipExtraField> ExtraFields(const WIN32_FILE_ATTRIBUTE_DATA& data) {
  const auto mtime = static_cast<uint32_t>(UnixSeconds(data.ftLastWriteTime));
  const auto atime = static_cast<uint32_t>(UnixSeconds(data.ftLastAccessTime));
  std::vector<uint8_t> central = {3}, local = {3};
  PutLittle(mtime, 4, &central);
  PutLittle(mtime, 4, &local);
  PutLittle(atime, 4, &local);
  return {{kTimeField, true, local}, {kTimeField, false, central}};
}

}  // namespace

std::string LookOfZipMember(const std::string& path, ZipMemberLook* look) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return "unable to read " + path;
  }
  look->mtime = UnixSeconds(data.ftLastWriteTime);
  look->opsys = ZIP_OPSYS_DOS;
  // The DOS attribute byte (read-only, hidden, system, archive).
  look->external_attributes = data.dwFileAttributes & 0x27u;
  look->extra_fields = ExtraFields(data);
  return "";
}

}  // namespace bundor
