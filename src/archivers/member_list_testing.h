// Hand-made archives for the tests of the member-list readers: what the
// archivers make, built byte by byte so that every build can test them.
#ifndef BUNDOR_ARCHIVERS_MEMBER_LIST_TESTING_H_
#define BUNDOR_ARCHIVERS_MEMBER_LIST_TESTING_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/numbers.h"

namespace bundor {
namespace testing {

// Name and content of each member.
using Members = std::vector<std::pair<std::string, std::string>>;

inline std::string Le(uint64_t value, int bytes) {
  std::string out;
  // Fields wider than the value (zeroed reserved bytes) are padded with 0.
  for (int i = 0; i < bytes; ++i) {
    out += static_cast<char>(i < 8 ? value >> (8 * i) : 0);
  }
  return out;
}

// An ARJ basic header with its CRC and no extended header.
inline std::string ArjHeader(const std::string& header) {
  return "\x60\xEA" + Le(header.size(), 2) + header +
         Le(~Crc32Text(header), 4) + Le(0, 2);
}

// An ARJ member header of file type `type` (0 binary, 3 directory).
inline std::string ArjFileHeader(const std::string& name, size_t size,
                                 int type = 0) {
  std::string fixed(30, '\0');
  fixed[0] = 30;
  fixed[6] = static_cast<char>(type);
  fixed.replace(12, 4, Le(size, 4));
  fixed.replace(16, 4, Le(size, 4));
  return ArjHeader(fixed + name + std::string(1, '\0') + std::string(1, '\0'));
}

// A stored ARJ archive: main header, members, end marker.
inline std::string ArjArchive(const Members& members) {
  std::string main(30, '\0');
  main[0] = 30;
  main[6] = 2;
  std::string archive = ArjHeader(main + "bundle.arj" + std::string(2, '\0'));
  for (const auto& m : members) {
    archive += ArjFileHeader(m.first, m.second.size()) + m.second;
  }
  return archive + "\x60\xEA" + Le(0, 2);
}

// A stored ARC archive (method 2) with its end marker.
inline std::string ArcArchive(const Members& members) {
  std::string archive;
  for (const auto& m : members) {
    std::string name = m.first.substr(0, 12);
    name.resize(13, '\0');
    archive += "\x1A\x02" + name + Le(m.second.size(), 4) + Le(0, 6) +
               Le(m.second.size(), 4) + m.second;
  }
  return archive + std::string("\x1A\x00", 2);
}

// Packet-like contents that do not shrink much, so that a cut lands
// inside members as well as between them.
inline std::string Noise(size_t size, unsigned seed) {
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    out += static_cast<char>(seed >> 16);
  }
  return out;
}

// A stored zip archive: local headers, central directory, end record.
inline std::string ZipArchive(const Members& members) {
  std::string local;
  std::string central;
  for (const auto& m : members) {
    const std::string sizes =
        Le(~Crc32Text(m.second), 4) + Le(m.second.size(), 4) +
        Le(m.second.size(), 4) + Le(m.first.size(), 2) + Le(0, 2);
    central += "PK\x01\x02" + Le(20, 2) + Le(10, 2) + Le(0, 8) + sizes +
               Le(0, 10) + Le(local.size(), 4) + m.first;
    local += "PK\x03\x04" + Le(10, 2) + Le(0, 8) + sizes + m.first + m.second;
  }
  return local + central + "PK\x05\x06" + Le(0, 4) +
         Le(members.size(), 2) + Le(members.size(), 2) +
         Le(central.size(), 4) + Le(local.size(), 4) + Le(0, 2);
}

}  // namespace testing
}  // namespace bundor

#endif  // BUNDOR_ARCHIVERS_MEMBER_LIST_TESTING_H_
