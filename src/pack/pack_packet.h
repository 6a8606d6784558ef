// The second half of the PACK command: adding one packet to a bundle of its
// destination in the current outbound.
#ifndef BUNDOR_PACK_PACK_PACKET_H_
#define BUNDOR_PACK_PACK_PACKET_H_

#include <string>

namespace bundor {

class BundleMembers;
class Config;
struct Destination;

// Whether the destination's remaining packets may still be tried.
enum class PacketOutcome {
  kGoOn,
  kStop,  // no bundle name could be found for the destination
};

// The names of one packet: the one found in PktDir, and the one the
// archiver is given (they differ only for an OUT packet).
struct PacketNames {
  std::string path;
  std::string work;
  bool is_out = false;
};

PacketNames NamesOf(const std::string& path);

// The name an OUT packet is given while the archiver adds it: the extension
// replaced by "pkt", in the letter case of the OUT extension ("PKT" for
// "OUT"), so that a case-sensitive unpacker still finds it in the bundle.
std::string PacketWorkName(const std::string& out_path);

// Adds the packet at `path` (a full path in PktDir) to the destination's
// bundle with the destination's archiver, announces a new bundle in the
// flow file of the destination's flavour where the outbound keeps flow
// files, and only then erases the packet. Every event is logged. A packet
// that was not added stays in PktDir under the name it was found with (an
// OUT packet of at least TreatOutAsPktLimit bytes keeps its PKT name).
// A packet that could replace a member of its bundle goes in under a fresh
// name (see BundleMembers).
PacketOutcome PackPacket(Config* config, const Destination& destination,
                         const std::string& path, BundleMembers* members);

// The first half of PackPacket: tests that the packet is there and not
// locked, and gives an OUT packet its work name. Gives "" when the packet
// may be added, otherwise the line to log (the packet is left as found).
std::string MakeReady(const PacketNames& names);

// The second half: adds a packet that MakeReady found ready in an archiver
// run of its own, logs the result and gives an OUT packet that was not
// packed its name back.
PacketOutcome AddReadyPacket(Config* config, const Destination& destination,
                             const PacketNames& names, BundleMembers* members);

}  // namespace bundor

#endif  // BUNDOR_PACK_PACK_PACKET_H_
