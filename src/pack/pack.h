// The PACK command: packets of the packet directory into bundles.
#ifndef BUNDOR_PACK_PACK_H_
#define BUNDOR_PACK_PACK_H_

namespace bundor {

class Config;

// Packs every packet of PktDir for its destination; reports through the log
// and never ends the run.
void Pack(Config* config);

}  // namespace bundor

#endif  // BUNDOR_PACK_PACK_H_
