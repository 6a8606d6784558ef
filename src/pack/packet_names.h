// A packet as PACK finds it in PktDir: its names and whether it may be
// added now.
#ifndef BUNDOR_PACK_PACKET_NAMES_H_
#define BUNDOR_PACK_PACKET_NAMES_H_

#include <string>

namespace bundor {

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

// Why a packet is not added now: the line to log, and whether it tells of
// trouble (a packet kept back that waits for the sysop) rather than of a
// packet another program holds or took.
struct NotReady {
  std::string text;
  bool trouble = false;
  bool empty() const { return text.empty(); }
};

// Tests that the packet is there and not locked, and gives an OUT packet
// its work name. Gives an empty text when the packet may be added,
// otherwise the line to log (the packet is left as found).
NotReady MakeReady(const PacketNames& names);

}  // namespace bundor

#endif  // BUNDOR_PACK_PACKET_NAMES_H_
