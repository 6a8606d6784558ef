// How zip on this platform records a file it adds: the part of the
// built-in zip adds that differs between the builds.
#ifndef BUNDOR_ARCHIVERS_ZIP_MEMBER_LOOK_H_
#define BUNDOR_ARCHIVERS_ZIP_MEMBER_LOOK_H_

#include <cstdint>
#include <string>
#include <vector>

namespace bundor {

// One extra field of a member's local or central header.
struct ZipExtraField {
  uint16_t id = 0;
  bool local = false;  // in the local header, else in the central one
  std::vector<uint8_t> data;
};

struct ZipMemberLook {
  int64_t mtime = 0;  // seconds since 1970, UTC
  uint8_t opsys = 0;  // the "made by" system of the central header
  uint32_t external_attributes = 0;
  std::vector<ZipExtraField> extra_fields;
};

// What zip would record for the regular file at `path`: "" and the look,
// or why the file cannot be added.
std::string LookOfZipMember(const std::string& path, ZipMemberLook* look);

// The value in `bytes` little-endian bytes appended to `out`.
void PutLittle(uint32_t value, int bytes, std::vector<uint8_t>* out);

}  // namespace bundor

#endif  // BUNDOR_ARCHIVERS_ZIP_MEMBER_LOOK_H_
