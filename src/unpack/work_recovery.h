// What killed UNPACK runs left in UnpackDir: their work directories.
#ifndef BUNDOR_UNPACK_WORK_RECOVERY_H_
#define BUNDOR_UNPACK_WORK_RECOVERY_H_

#include <string>

namespace bundor {

class Config;

// Removes every work directory in UnpackDir whose run is gone (its process
// no longer exists and its lock is free). A directory with a delivery note
// (in itself or in a slot, see DeliverySlots) shows that the run was killed
// while it delivered a bundle's packets; each such delivery is finished
// first: the rest of the packets go into UnpackDir
// and the bundle, when it is still the same file, is deleted, with a "u"
// line. A directory of a run still working is never touched.
void RecoverWorkDirs(const Config& config);

// For a bundle this run has just claimed: a run that was killed at it after
// its packets had begun to go into UnpackDir (it may have died after this
// run's start, so RecoverWorkDirs did not see it) has that delivery
// finished as RecoverWorkDirs would, instead of the bundle being unpacked
// a second time. True when such a delivery was found.
bool FinishStoppedDelivery(const Config& config, const std::string& bundle);

}  // namespace bundor

#endif  // BUNDOR_UNPACK_WORK_RECOVERY_H_
