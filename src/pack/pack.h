// The PACK command: packets of the packet directory into bundles.
#ifndef BUNDOR_PACK_PACK_H_
#define BUNDOR_PACK_PACK_H_

namespace bundor {

class Config;
class Outbounds;

// Packs every packet of PktDir for its destination into the current
// outbound of `outbounds`; reports through the log and never ends the run.
// The configuration is only read.
void Pack(const Config& config, Outbounds* outbounds);

}  // namespace bundor

#endif  // BUNDOR_PACK_PACK_H_
