// The UNPACK command: received bundles of IncomingDir into UnpackDir.
#ifndef BUNDOR_UNPACK_UNPACK_H_
#define BUNDOR_UNPACK_UNPACK_H_

namespace bundor {

class Config;

// Extracts every bundle of IncomingDir, setting aside what cannot be
// extracted; reports through the log and never ends the run. The
// configuration is only read.
void Unpack(const Config& config);

}  // namespace bundor

#endif  // BUNDOR_UNPACK_UNPACK_H_
