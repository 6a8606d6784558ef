// Bundor's own extraction of the packets of a bundle, for the formats
// libarchive reads.
#ifndef BUNDOR_ARCHIVERS_BUILTIN_EXTRACT_H_
#define BUNDOR_ARCHIVERS_BUILTIN_EXTRACT_H_

#include <cstdint>
#include <string>
#include <vector>

namespace bundor {

// What one extraction may write.
struct ExtractLimits {
  int64_t packet = 256LL * 1024 * 1024;  // bytes of one packet
  int64_t bundle = 256LL * 1024 * 1024;  // bytes of all packets of a bundle
  int64_t reserve = 16LL * 1024 * 1024;  // bytes left free on the disk
};

// One packet written: the member it came from and the file it is in.
struct ExtractedPacket {
  std::string member;  // the name stored in the bundle
  int64_t size = 0;
  std::string file;  // full path of the file Bundor named
};

struct BuiltinExtraction {
  enum class Kind {
    kDone,
    kDamaged,     // the bundle cannot be read to its end
    kTooBig,      // a packet or the bundle passed its limit
    kLocalFault,  // writing failed, or the reserve of free space was reached
    kNoEngine,    // this build has no engine for the format
  };
  Kind kind = Kind::kNoEngine;
  std::string reason;
  std::vector<ExtractedPacket> packets;
};

// True when this build extracts the format of the archive at `path`
// itself.
bool BuiltinEngineReads(const std::string& path);

// Streams every member of the archive whose name ends in ".pkt" (any case,
// any depth) into the existing directory `dir` under names Bundor chooses
// (PacketFileName); stops at the limits. A path stored in the bundle is
// never used as a path. An archive whose format this build does not read
// (BuiltinEngineReads) gives kNoEngine, and nothing is written.
BuiltinExtraction ExtractPacketsBuiltin(const std::string& path,
                                        const std::string& dir,
                                        const ExtractLimits& limits);

// The file name for the packet `member` (its stored name) as the
// `index`-th packet of a bundle: its own last name component in lower
// case when that is a plain name ("0000abcd.pkt"), else one made from the
// index ("packet0007.pkt").
std::string PacketFileName(const std::string& member, int index);

}  // namespace bundor

#endif  // BUNDOR_ARCHIVERS_BUILTIN_EXTRACT_H_
