// zip on Unix: the Unix mode and the extended time and owner fields.
#include <sys/stat.h>
#include <zip.h>

#include <cstdint>
#include <string>
#include <vector>

#include "archivers/zip_member_look.h"

namespace bundor {

namespace {

constexpr uint16_t kTimeField = 0x5455;    // "UT", extended timestamp
constexpr uint16_t kUnixIdField = 0x7875;  // "ux", Unix UID/GID

// The modification time (with the access time in the local header) and
// the owner's ids.
std::vector<ZipExtraField> ExtraFields(const struct stat& st) {
  std::vector<uint8_t> central = {3}, local = {3}, ids = {1, 4};
  PutLittle(static_cast<uint32_t>(st.st_mtime), 4, &central);
  PutLittle(static_cast<uint32_t>(st.st_mtime), 4, &local);
  PutLittle(static_cast<uint32_t>(st.st_atime), 4, &local);
  PutLittle(static_cast<uint32_t>(st.st_uid), 4, &ids);
  ids.push_back(4);
  PutLittle(static_cast<uint32_t>(st.st_gid), 4, &ids);
  return {{kTimeField, true, local},
          {kTimeField, false, central},
          {kUnixIdField, true, ids},
          {kUnixIdField, false, ids}};
}

// Unix mode above, the DOS read-only bit below, as zip sets them.
uint32_t ExternalAttributes(const struct stat& st) {
  const uint32_t mode = static_cast<uint32_t>(st.st_mode) & 0xFFFFu;
  return (mode << 16) | ((st.st_mode & S_IWUSR) != 0 ? 0u : 1u);
}

}  // namespace

std::string LookOfZipMember(const std::string& path, ZipMemberLook* look) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return "unable to read " + path;
  }
  look->mtime = st.st_mtime;
  look->opsys = ZIP_OPSYS_UNIX;
  look->external_attributes = ExternalAttributes(st);
  look->extra_fields = ExtraFields(st);
  return "";
}

}  // namespace bundor
