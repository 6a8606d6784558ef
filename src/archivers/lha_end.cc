// Whether an LHA archive reaches its end marker: a header size of 0 after
// the last member. libarchive stops quietly at the physical end of the
// file, so an archive cut right after a member would read as whole.
#include <cstdint>
#include <string>

#include "archivers/header_bytes.h"
#include "archivers/member_list.h"

namespace bundor {

namespace {

constexpr int kLhaFixedHeader = 22;
constexpr int kLhaLevelAt = 20;
constexpr int kLhaStoredSizeAt = 7;

// The position after the member whose header starts at `position`, or -1
// for a header level this walk does not know.
int64_t NextMember(const std::string& header, int64_t position) {
  const int64_t stored =
      static_cast<int64_t>(LittleEndian(header, kLhaStoredSizeAt, 4));
  switch (header[kLhaLevelAt]) {
    case 0:
    case 1:
      return position + 2 + static_cast<unsigned char>(header[0]) + stored;
    case 2:
      return position + static_cast<int64_t>(LittleEndian(header, 0, 2)) +
             stored;
    default:
      return -1;
  }
}

}  // namespace

bool LhaReachesItsEnd(ByteSource* source) {
  int64_t position = 0;
  for (;;) {
    std::string header;
    if (!source->Read(position, kLhaFixedHeader, &header) || header.empty()) {
      return false;
    }
    if (header[0] == '\0') return true;
    if (header.size() < kLhaFixedHeader) return false;
    const int64_t next = NextMember(header, position);
    // An unknown level: the library's reading stands.
    if (next < 0) return true;
    if (next <= position || next > source->Size()) return false;
    position = next;
  }
}

}  // namespace bundor
