// The member list of an ARC archive: each member is a header (0x1A, the
// method, a 13-byte name, sizes) followed by its data; 0x1A 0x00 ends the
// archive.
#include <cstdint>
#include <string>

#include "archivers/header_bytes.h"
#include "archivers/member_list.h"

namespace bundor {

namespace {

constexpr char kArcMark = '\x1A';
// Method 1 is the old header without the original size.
constexpr int kArcOldMethod = 1;
constexpr int kArcOldHeader = 25;
constexpr int kArcHeader = 29;
// Methods from here on are not file members (archive information,
// directories of later variants): not read.
constexpr int kArcFirstOtherMethod = 20;
constexpr int kArcNameBytes = 13;

MemberList Cut(MemberList list) {
  return NotComplete(MemberListKind::kIncomplete,
                     "ARC archive cut short, no end marker", list);
}

}  // namespace

MemberList ReadArcMembers(ByteSource* source) {
  MemberList list;
  int64_t position = 0;
  for (;;) {
    std::string start;
    if (!ReadExactly(source, position, 2, &start)) return Cut(list);
    if (start[0] != kArcMark) {
      return NotComplete(MemberListKind::kIncomplete, "damaged ARC header",
                         list);
    }
    const int method = static_cast<unsigned char>(start[1]);
    if (method == 0) break;
    if (method >= kArcFirstOtherMethod) {
      return NotComplete(MemberListKind::kIncomplete,
                         "unknown ARC header type " + std::to_string(method),
                         list);
    }
    const int length = method == kArcOldMethod ? kArcOldHeader : kArcHeader;
    std::string header;
    if (!ReadExactly(source, position, length, &header)) return Cut(list);
    const int64_t stored = static_cast<int64_t>(LittleEndian(header, 15, 4));
    const int64_t size =
        method == kArcOldMethod
            ? stored
            : static_cast<int64_t>(LittleEndian(header, 25, 4));
    list.members.push_back({UpToNul(header.substr(2, kArcNameBytes)), size});
    position += length + stored;
    if (position > source->Size()) return Cut(list);
  }
  list.kind = MemberListKind::kComplete;
  return list;
}

}  // namespace bundor
