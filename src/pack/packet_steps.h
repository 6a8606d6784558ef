// The steps of adding packets to a bundle that adding one packet and adding
// several in one run share.
#ifndef BUNDOR_PACK_PACKET_STEPS_H_
#define BUNDOR_PACK_PACKET_STEPS_H_

#include <string>

#include "archivers/archiver_run.h"
#include "outbound/outbound_area.h"
#include "pack/pack_packet.h"

namespace bundor {

class BundleMembers;
class Config;
struct Destination;

// What the pack command asks of the bundle-name search for the destination.
BundleRequest MakeRequest(const Config& config, const Destination& d);

// The bundle as it is on disk; a new bundle's file name in lower case.
std::string BundleOnDisk(const std::string& bundle);

// The error text of a failed archiver run.
std::string RunErrorText(const ArchiverRunResult& run);

// Lists a new bundle in the destination's flow file where the outbound
// keeps flow files; "" on success (or when nothing is to be listed),
// otherwise the error to log after each packet's name.
std::string AnnounceBundle(Config* config, const Destination& d,
                           const BundleRequest& request,
                           const std::string& bundle);

// Erases a packet that is in its bundle now; a failure is logged.
void ErasePacked(const Config& config, const std::string& work);

// Renames the packet in PktDir to a fresh name; false when no fresh name
// could be taken.
bool GiveFreshName(const std::string& work, BundleMembers* members,
                   std::string* member);

// Gives an OUT packet that was not packed its name back, unless it is big
// enough to stay a PKT packet.
void RestoreOutName(const Config& config, const PacketNames& names);

}  // namespace bundor

#endif  // BUNDOR_PACK_PACKET_STEPS_H_
