// Adding several packets of a destination to its bundle in one archiver
// run, for archivers whose ADD command takes several files (ADDMANY).
#ifndef BUNDOR_PACK_PACK_BATCH_H_
#define BUNDOR_PACK_PACK_BATCH_H_

namespace bundor {

class BundleMembers;
class Config;
struct Destination;

// Packs the destination's packets in list order as PackPacket does for
// each, with the same outcome and log lines, but adds the packets that go
// to the same bundle in one archiver run: %f stands for all of them. A run
// takes as many packets as keep the command within the platform's limit,
// and with a size limit (ADDMODE, MAXARCHIVE) only as many as keep the
// bundle within it, or else goes packet by packet. A run that fails is
// repeated packet by packet, so that each packet gets a result of its own.
void PackInBatches(Config* config, const Destination& destination,
                   BundleMembers* members);

}  // namespace bundor

#endif  // BUNDOR_PACK_PACK_BATCH_H_
