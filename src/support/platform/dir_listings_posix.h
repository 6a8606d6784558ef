// The directory listings behind the lookup of names in another letter case
// (case_names_posix.cc). The build chooses one realisation:
// dir_listings_inotify.cc remembers each listing and keeps it current with
// the kernel's change events (Linux); dir_listings_readdir.cc reads the
// directory at every lookup.
#ifndef BUNDOR_SUPPORT_PLATFORM_DIR_LISTINGS_POSIX_H_
#define BUNDOR_SUPPORT_PLATFORM_DIR_LISTINGS_POSIX_H_

#include <sys/stat.h>

#include <memory>
#include <string>

namespace bundor {

class DirListings {
 public:
  DirListings();
  ~DirListings();
  DirListings(const DirListings&) = delete;
  DirListings& operator=(const DirListings&) = delete;

  // Sets *found to an entry of the directory `dir` (ending in "/", "" for
  // the current directory) whose name equals `name` but for the case of
  // A-Z; false when there is none or the directory cannot be read.
  // `dir_st`, when given, is what lstat just told of the directory, so
  // that it need not be asked again.
  bool FindVariant(const std::string& dir, const std::string& name,
                   std::string* found, const struct stat* dir_st = nullptr);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// FindVariant by reading the directory now; both realisations use it.
bool ReadVariant(const std::string& dir, const std::string& name,
                 std::string* found);

// The number of directory reads done for the lookups so far (tests).
long DirectoryListingReads();
// Counts one more read.
void CountDirectoryListingRead();

}  // namespace bundor

#endif  // BUNDOR_SUPPORT_PLATFORM_DIR_LISTINGS_POSIX_H_
