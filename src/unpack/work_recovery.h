// What killed UNPACK runs left in UnpackDir: their work directories.
#ifndef BUNDOR_UNPACK_WORK_RECOVERY_H_
#define BUNDOR_UNPACK_WORK_RECOVERY_H_

namespace bundor {

class Config;

// Removes every work directory in UnpackDir whose run is gone (its process
// no longer exists and its lock is free). A directory whose delivery note
// shows that the run was killed while it delivered a bundle's packets has
// that delivery finished first: the rest of the packets go into UnpackDir
// and the bundle, when it is still the same file, is deleted, with a "u"
// line. A directory of a run still working is never touched.
void RecoverWorkDirs(const Config& config);

}  // namespace bundor

#endif  // BUNDOR_UNPACK_WORK_RECOVERY_H_
