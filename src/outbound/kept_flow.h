// The flow files of one address as this process last read or wrote them.
//
// While the packer holds an address's busy flag the mailers keep off the
// address, so its flow files change only through the packer itself: a later
// read costs a look at the files' stamps instead of reading every flavour's
// file again. A program that ignores the flag and changes a file anyway
// changes its stamp, and the files are read anew.
#ifndef BUNDOR_OUTBOUND_KEPT_FLOW_H_
#define BUNDOR_OUTBOUND_KEPT_FLOW_H_

#include <cstdint>
#include <string>
#include <vector>

#include "outbound/outbound_area.h"
#include "support/platform/platform.h"

namespace bundor {

class KeptFlow {
 public:
  // Starts keeping the flow files of the address; nothing is kept yet.
  void Hold(const DomainAddress& address);
  // Stops keeping, and forgets, the flow files.
  void Release();
  bool Holds(const DomainAddress& address) const;

  // Appends the kept entries, their files looked up anew, when flow files
  // are kept and none of them changed on disk since; false otherwise.
  bool Read(FlowEntryList* entries) const;
  // Reads the flow files `paths` (names on disk, one per flavour in
  // kFlavourOrder), appends their entries, and keeps them when the address
  // is held.
  void ReadAnew(const std::vector<std::string>& paths, FlowEntryList* entries);
  // Whether the kept flow file of the flavour is as it was kept.
  bool Unchanged(bundor::Flavour flavour) const;
  // Notes the line that this process appended to the flow file of the
  // flavour, which was Unchanged right before.
  void Appended(bundor::Flavour flavour, uint8_t send_mark,
                const std::string& file);
  // Drops what is kept: the next read reads the files anew.
  void Forget();

 private:
  struct File {
    std::string path;
    FileStamp stamp;  // the default stamp: the file did not exist
    FlowEntryList entries;
  };
  static FileStamp StampNow(const std::string& path);

  bool holding_ = false;
  DomainAddress held_;
  std::vector<File> files_;  // one per flavour in kFlavourOrder; or none
};

}  // namespace bundor

#endif  // BUNDOR_OUTBOUND_KEPT_FLOW_H_
