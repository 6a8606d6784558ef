// The first half of the PACK command: finding the outgoing packets in
// PktDir and filing each under the destination written in its header.
#ifndef BUNDOR_PACK_PACKET_SCAN_H_
#define BUNDOR_PACK_PACKET_SCAN_H_

#include <map>
#include <set>
#include <string>
#include <vector>

#include "config/config.h"
#include "support/address.h"

namespace bundor {

// The packets the scan found for one destination, in the order found, with
// the rules that the configuration gives its address (Config::RulesFor).
struct DestinationPackets {
  Destination destination;
  std::vector<std::string> packets;  // full paths
};

// PACK's destinations by address, in ascending address order.
using PacketLists = std::map<FtnAddress, DestinationPackets>;

// The bytes of a packet header that are read: the FTS-0001 Type 2 header
// with its 2+ extension.
constexpr int kPacketHeaderSize = 58;

// True when the first three characters of the name's extension, in any
// letter case, are "PKT", or "OUT" when `treat_out_as_pkt` is set. So
// x.pktold is a packet name too.
bool IsPacketName(const std::string& name, bool treat_out_as_pkt);

// The destination written in a packet header: node at offset 2, net at 22,
// zone at 48 and point at 52, each a signed 16-bit little-endian number.
// A zone of 0 at 48 is taken from the older zone field at 36; when that is
// 0 too the zone stays 0.
FtnAddress PacketHeaderDestination(
    const unsigned char (&header)[kPacketHeaderSize]);

// Reads the destination from the header of the packet file. The file is
// opened read-only and only its header is read. False when the file cannot
// be read or is shorter than a header; `why` then holds the log line that
// says so, with the path and the reason.
bool ReadPacketDestination(const std::string& path, FtnAddress* address,
                           std::string* why);

// The console line that shows the scan's progress. Its width is that of the
// longest name shown so far, so that each name covers the one before.
class ProgressLine {
 public:
  // "\r" and the name padded with spaces to the width.
  std::string Show(const std::string& name);
  // "\r", as many spaces as the width and "\r": clears the line.
  std::string Clear() const;

 private:
  int width_ = 0;
};

// Searches PktDir for packets (plain files with a packet name), shows each
// name on the progress line when standard output is a terminal, and gives
// the full path of each readable packet in the list of its destination.
// The packets in `held` (a bundle holds them already, but they could not be
// erased) are passed over. An unreadable PktDir, and a packet that cannot
// be read or is shorter than a header, are left as they are and told once
// per run with the mark "!".
PacketLists ScanPacketDir(const Config& config,
                          const std::set<std::string>& held = {});

}  // namespace bundor

#endif  // BUNDOR_PACK_PACKET_SCAN_H_
