// Finishing the adds that stopped runs left recorded (AddRecord).
#ifndef BUNDOR_PACK_STOPPED_ADDS_H_
#define BUNDOR_PACK_STOPPED_ADDS_H_

#include <set>
#include <string>
#include <vector>

#include "support/platform/platform.h"

namespace bundor {

// One line for the log: its mark and its text.
struct AddLogLine {
  char mark;
  std::string text;
};

// What finishing the records of one directory came to.
struct StoppedAdds {
  std::vector<AddLogLine> lines;
  // Packets that are in a bundle already but could not be erased: they
  // must not be added again; their record stays for the next run.
  std::set<std::string> held;
  // A record another run is finishing just now.
  bool in_hand_elsewhere = false;
};

// The entries of `directory` but "." and "..": one read of it serves both
// FinishStoppedAdds and RemoveLeftoversOfStoppedRuns.
std::vector<DirEntry> ListEntries(const std::string& directory);

// Finishes the records in `directory` of processes that no longer run, and
// those of this process when `own_too` (a run that has not begun to add);
// `entries` is its listing (ListEntries).
StoppedAdds FinishStoppedAdds(const std::string& directory, bool own_too,
                              const std::vector<DirEntry>& entries);

}  // namespace bundor

#endif  // BUNDOR_PACK_STOPPED_ADDS_H_
