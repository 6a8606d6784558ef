#include "outbound/busy_flags.h"

#include "support/files.h"
#include "support/platform/platform.h"

namespace bundor {

FlagResult BusyFlags::Create(const std::string& path) {
  if (own_.count(path) != 0 && FileExists(path)) return FlagResult::kCreated;
  // The exclusive creation closes the window between the busy test and the
  // flag: a flag that appeared meanwhile makes the creation fail.
  if (CreateFileExclusive(path) == 0) {
    own_.insert(path);
    return FlagResult::kCreated;
  }
  own_.erase(path);
  return FileExists(path) ? FlagResult::kBusy : FlagResult::kFailed;
}

FlagResult BusyFlags::Erase(const std::string& path) {
  if (own_.count(path) == 0) {
    return FileExists(path) ? FlagResult::kBusy : FlagResult::kRemoved;
  }
  if (RemoveFile(path) != 0 && FileExists(path)) return FlagResult::kFailed;
  own_.erase(path);
  return FlagResult::kRemoved;
}

}  // namespace bundor
