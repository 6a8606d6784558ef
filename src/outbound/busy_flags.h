// The busy flags an outbound object has set in this run. A flag is created
// exclusively, so a flag that another program made first is never taken
// over, and only flags created here are ever erased.
#ifndef BUNDOR_OUTBOUND_BUSY_FLAGS_H_
#define BUNDOR_OUTBOUND_BUSY_FLAGS_H_

#include <set>
#include <string>

#include "outbound/outbound_area.h"

namespace bundor {

class BusyFlags {
 public:
  // Creates the empty flag file. kBusy when a file of that name (in any
  // letter case) exists and is not ours; kFailed when it cannot be made.
  FlagResult Create(const std::string& path);
  // Erases the flag when this object created it. A flag of another program
  // stays and gives kBusy; kRemoved when none of ours is left.
  FlagResult Erase(const std::string& path);

 private:
  std::set<std::string> own_;
};

}  // namespace bundor

#endif  // BUNDOR_OUTBOUND_BUSY_FLAGS_H_
