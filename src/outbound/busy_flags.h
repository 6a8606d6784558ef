// The busy flags an outbound object has set in this run. A flag is created
// exclusively, so a flag that another program made first is never taken
// over, and only flags created here are ever erased, except a flag that the
// packer wrote on this machine in a process that has died.
#ifndef BUNDOR_OUTBOUND_BUSY_FLAGS_H_
#define BUNDOR_OUTBOUND_BUSY_FLAGS_H_

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "outbound/outbound_area.h"

namespace bundor {

// The content of a flag written by this process: its id in decimal on the
// first line, which is all that the mailers read (they take a flag whose
// process is alive for busy, and an empty one for stale), then the program
// and this machine's name, by which a later run knows the flag for its own.
std::string OwnFlagContent();

// The process id of a flag that the packer wrote on this machine; 0 for
// every other content (another program's, none, another machine's).
int64_t OwnFlagProcess(const std::string& content);

// Removes the file `name` of `directory` when it is the temporary file of
// a flag that a stopped packer process on this machine left behind: its
// name says a process that no longer exists, and it holds that process's
// flag, or nothing when the process died before writing. True when removed.
bool RemoveLeftFlagTemporary(const std::string& directory,
                             const std::string& name);

class BusyFlags {
 public:
  // Creates the flag file with OwnFlagContent. kBusy when a file of that
  // name (in any letter case) exists and is not ours; kFailed when it
  // cannot be made.
  FlagResult Create(const std::string& path);
  // Erases the flag when this object created it. A flag of another program
  // stays and gives kBusy; kRemoved when none of ours is left.
  FlagResult Erase(const std::string& path);
  // Forgets a flag this object created by exactly that name once the
  // caller's removal of it gave `rc`; false when it did not create it or the
  // removal failed, and nothing changed.
  bool ErasedOwn(const std::string& path, int rc);
  // True when this object created the flag of exactly that name and has not
  // erased it.
  bool Owns(const std::string& path) const { return own_.count(path) != 0; }
  // Removes the flag when the packer wrote it on this machine and its
  // process no longer exists. A flag with the id of this very process that
  // this object did not create is left from an earlier process of the same
  // id. Gives the id of the dead process, or 0 when the flag stays.
  int64_t RemoveStale(const std::string& path);
  // The hidden files of created flags that could not be removed since the
  // last call (a later run removes them); the caller tells them.
  std::vector<LeftFile> TakeLeftFiles();

 private:
  std::set<std::string> own_;
  std::vector<LeftFile> left_;
};

}  // namespace bundor

#endif  // BUNDOR_OUTBOUND_BUSY_FLAGS_H_
