// What packer runs that were stopped (killed, crashed, powered off) left in
// the outbound: busy flags of processes that are gone, the temporary files
// of such flags, work directories with their bundle copies, and the
// records of adds they did not finish (AddRecord), which are finished. Each run
// sweeps the outbound directories it works in, whatever it packs, so that
// no mailer keeps calling a node busy that no run has mail for.
#ifndef BUNDOR_PACK_STOPPED_RUNS_H_
#define BUNDOR_PACK_STOPPED_RUNS_H_

#include <set>
#include <string>

namespace bundor {

class Config;
struct Destination;
class Outbounds;

// What the sweeps of one run came to.
struct Sweep {
  // The directories swept, each with a trailing separator.
  std::set<std::string> directories;
  // Packets in PktDir that a bundle holds already but that could not be
  // erased: they are not packets to add.
  std::set<std::string> held_packets;
};

// Sweeps every outbound directory of the run's outbounds in which the
// packer keeps flags or bundles: the BSO zone and point directories, the
// LBSO root and the boxes of the current box outbound. Logs each removal.
void SweepStoppedRuns(const Config& config, Outbounds* outbounds, Sweep* sweep);

// Sweeps the directory of the destination's bundles, when this run has not
// swept it yet, and its flags. False when another run is finishing an add
// of a stopped run there just now: the destination counts as busy.
bool SweepForDestination(const Config& config, Outbounds* outbounds,
                         const Destination& d, Sweep* sweep);

}  // namespace bundor

#endif  // BUNDOR_PACK_STOPPED_RUNS_H_
