// The ARC member-list reader on arbitrary bytes: never reads outside
// the input, never loops, and a complete list is only given for bytes that
// reach the format's end.
#include <cstddef>
#include <cstdint>
#include <string>

#include "archivers/member_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  bundor::TextSource source(bytes);
  const bundor::MemberList list = bundor::ReadArcMembers(&source);
  for (const bundor::ArchiveMember& member : list.members) {
    if (member.size < -1) __builtin_trap();
  }
  if (list.kind != bundor::MemberListKind::kComplete && list.reason.empty()) {
    __builtin_trap();
  }
  return 0;
}
