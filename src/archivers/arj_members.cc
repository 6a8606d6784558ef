// The member list of an ARJ archive, from its headers: a main header, one
// header per member followed by its compressed data, and an end marker (a
// header of size 0). Every header carries a CRC-32 of its bytes.
#include <cstdint>
#include <string>

#include "archivers/header_bytes.h"
#include "archivers/member_list.h"
#include "support/numbers.h"

namespace bundor {

namespace {

constexpr int kArjMaxHeader = 2600;
constexpr int kArjFirstHeaderMin = 30;
constexpr int kArjMainHeaderType = 2;
// File types of a member header: binary and text are files; directories,
// labels and chapters are not members.
constexpr int kArjBinary = 0;
constexpr int kArjText = 1;

enum class Step { kHeader, kEnd, kCut, kDamaged };

// Passes over the extended headers after a basic header at *position.
Step SkipExtendedHeaders(ByteSource* source, int64_t* position) {
  for (;;) {
    std::string size;
    if (!ReadExactly(source, *position, 2, &size)) return Step::kCut;
    *position += 2;
    const int64_t length = static_cast<int64_t>(LittleEndian(size, 0, 2));
    if (length == 0) return Step::kHeader;
    *position += length + 4;
    if (*position > source->Size()) return Step::kCut;
  }
}

// Reads the basic header at *position into *header and moves past it.
Step ReadHeader(ByteSource* source, int64_t* position, std::string* header) {
  std::string start;
  if (!ReadExactly(source, *position, 4, &start)) return Step::kCut;
  if (start[0] != '\x60' || start[1] != '\xEA') return Step::kDamaged;
  const int size = static_cast<int>(LittleEndian(start, 2, 2));
  if (size == 0) return Step::kEnd;
  if (size > kArjMaxHeader) return Step::kDamaged;
  std::string bytes;
  if (!ReadExactly(source, *position + 4, size + 4, &bytes)) return Step::kCut;
  *header = bytes.substr(0, size);
  if (~Crc32Text(*header) != LittleEndian(bytes, size, 4)) {
    return Step::kDamaged;
  }
  if (static_cast<unsigned char>((*header)[0]) < kArjFirstHeaderMin ||
      static_cast<unsigned char>((*header)[0]) >= size) {
    return Step::kDamaged;
  }
  *position += 4 + size + 4;
  return SkipExtendedHeaders(source, position);
}

MemberList Stopped(Step step, MemberList list) {
  if (step == Step::kCut) {
    return NotComplete(MemberListKind::kIncomplete,
                       "ARJ archive cut short, no end marker", list);
  }
  return NotComplete(MemberListKind::kIncomplete, "damaged ARJ header", list);
}

// Adds the member whose header is `header` when it is a file.
void AddMember(const std::string& header, MemberList* list) {
  const int type = static_cast<unsigned char>(header[6]);
  if (type != kArjBinary && type != kArjText) return;
  const size_t name_at = static_cast<unsigned char>(header[0]);
  list->members.push_back({UpToNul(header.substr(name_at)),
                           static_cast<int64_t>(LittleEndian(header, 16, 4))});
}

}  // namespace

MemberList ReadArjMembers(ByteSource* source) {
  MemberList list;
  int64_t position = 0;
  std::string header;
  Step step = ReadHeader(source, &position, &header);
  if (step == Step::kEnd ||
      (step == Step::kHeader && header[6] != kArjMainHeaderType)) {
    step = Step::kDamaged;
  }
  while (step == Step::kHeader) {
    step = ReadHeader(source, &position, &header);
    if (step != Step::kHeader) break;
    AddMember(header, &list);
    position += static_cast<int64_t>(LittleEndian(header, 12, 4));
    if (position > source->Size()) step = Step::kCut;
  }
  if (step != Step::kEnd) return Stopped(step, list);
  list.kind = MemberListKind::kComplete;
  return list;
}

}  // namespace bundor
