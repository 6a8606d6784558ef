// Whether an extraction accounts for every packet a bundle holds: each
// member whose name ends in ".pkt" (any case, any depth, names that come
// twice included) must match one extracted packet of its name and size.
#ifndef BUNDOR_UNPACK_PACKET_CHECK_H_
#define BUNDOR_UNPACK_PACKET_CHECK_H_

#include <cstdint>
#include <string>
#include <vector>

#include "archivers/member_list.h"

namespace bundor {

// One packet an extraction left.
struct FoundPacket {
  std::string name;  // the member's stored name, or the file's name
  int64_t size = 0;
};

// How a found packet's name stands for a member's.
enum class NameMatch {
  kStoredName,  // the stored name, "\\" read as "/" (the built-in engine)
  kLastName,    // the member's last name component, in any case (a command)
};

// The stored names of the packet members of `list` that no found packet
// matches by name and size, each found packet matching one member.
std::vector<std::string> MissingPackets(const MemberList& list,
                                        const std::vector<FoundPacket>& found,
                                        NameMatch match);

// The regular files below `dir` (at any depth, links not followed) whose
// names end in ".pkt" in any case, with their sizes.
std::vector<FoundPacket> PacketFilesBelow(const std::string& dir);

// The bytes of the regular files below `dir`, at any depth.
int64_t TreeSize(const std::string& dir);

// The names for a log line: quoted, separated by ", ", cut after `most`.
std::string NameListForLog(const std::vector<std::string>& names,
                           size_t most = 5);

}  // namespace bundor

#endif  // BUNDOR_UNPACK_PACKET_CHECK_H_
