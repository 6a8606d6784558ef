// The Windows build has no archive library: it knows zip, ARJ and ARC by
// its own readers only.
#include <string>

#include "archivers/member_list.h"

namespace bundor {

MemberList ReadMembersWithLibrary(const std::string&) {
  MemberList list;
  list.reason = "no reader for this archive format in this build";
  return list;
}

}  // namespace bundor
