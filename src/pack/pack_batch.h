// Adding several packets of a destination to its bundle in one archiver
// run, for archivers whose ADD command takes several files (ADDMANY).
#ifndef BUNDOR_PACK_PACK_BATCH_H_
#define BUNDOR_PACK_PACK_BATCH_H_

namespace bundor {

class DestinationPacker;

// Packs the destination's packets in list order as PackPacket does for
// each, with the same outcome and log lines, but hands the ready packets
// that follow one another to DestinationPacker::Add together, as many as
// keep the command within the platform's limit.
void PackInBatches(DestinationPacker* packer);

}  // namespace bundor

#endif  // BUNDOR_PACK_PACK_BATCH_H_
