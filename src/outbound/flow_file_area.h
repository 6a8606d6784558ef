// The outbound layouts that announce bundles in flow files and guard an
// address with busy flags (BSO and LBSO). Every file of an address shares
// one prefix, the base name; the flags and the flow files add a suffix to
// it. A layout only says how it builds the prefix and the suffixes.
#ifndef BUNDOR_OUTBOUND_FLOW_FILE_AREA_H_
#define BUNDOR_OUTBOUND_FLOW_FILE_AREA_H_

#include <map>
#include <string>
#include <vector>

#include "outbound/busy_flags.h"
#include "outbound/flow_file.h"
#include "outbound/kept_flow.h"
#include "outbound/outbound_area.h"

namespace bundor {

class FlowFileArea : public OutboundArea {
 public:
  // The common prefix of the address's file names; it ends in ".".
  virtual std::string BaseName(const DomainAddress& address) const = 0;
  // The flow file of the address and flavour: base name + flavour suffix.
  std::string FlowFileName(const DomainAddress& address,
                           bundor::Flavour flavour) const;

  FlowFileArea* FlowFiles() override { return this; }

  // Creates (create = true) the packer's busy flag of the address, only when
  // no flag of that name exists, or erases it again; a flag that this object
  // did not create is never erased.
  virtual FlagResult SetBusyFlag(const DomainAddress& address, bool create);
  // Erasing the flag in two steps, so that a caller can erase the flags of
  // many addresses together: the name of the flag created here that the
  // caller erases ("" when there is none to erase), and then, with the
  // error code of that erasure, what SetBusyFlag(address, false) gives.
  std::string TakeOwnBusyFlag(const DomainAddress& address);
  FlagResult OwnBusyFlagErased(const DomainAddress& address,
                               const std::string& flag, int rc);
  // True when a busy flag of the address exists (in any letter case).
  virtual bool IsBusy(const DomainAddress& address);
  // Removes the packer's busy flag of the address when a packer on this
  // machine left it in a process that no longer exists.
  StaleFlag RemoveStaleBusyFlag(const DomainAddress& address);
  // The same for every packer's flag lying in `directory`, whatever node it
  // is for.
  std::vector<StaleFlag> RemoveStaleBusyFlagsIn(const std::string& directory);
  // The hidden files of created flags that stayed (BusyFlags::TakeLeftFiles).
  std::vector<LeftFile> TakeLeftFlagFiles() {
    return busy_flags_.TakeLeftFiles();
  }
  // Appends a line for `file` to the flow file of the flavour; 0 on success.
  int AppendToFlow(const DomainAddress& address, const std::string& file,
                   bundor::Flavour flavour, uint8_t send_mark,
                   FlowSync sync = FlowSync::kNow);
  // While this object holds the address's busy flag, the flow files are
  // read once and then kept (KeptFlow).
  void ReadFlow(const DomainAddress& address, FlowEntryList* entries) override;
  // Reads the flow files from the disk, whatever is kept.
  void ReadFlowAnew(const DomainAddress& address, FlowEntryList* entries);
  // Rewrites the flow files of the address from the entries; each file is
  // replaced whole, so a reader never sees it half-written. The entries
  // come from ReadFlowAnew: a rewrite never rests on what was kept.
  void WriteFlow(const DomainAddress& address, const FlowEntryList& entries);

 protected:
  // flag_suffixes follow the base name in the flags that make an address
  // busy, the packer's own flag first.
  FlowFileArea(const std::string& root_path,
               std::vector<std::string> flag_suffixes);

  // The flow file of the flavour for the base name of an address.
  std::string FlowFileOfBase(const std::string& base,
                             bundor::Flavour flavour) const;
  // What follows the base name in the flow file of the flavour.
  virtual std::string FlowSuffix(bundor::Flavour flavour) const = 0;
  // Makes sure the directory of the address's files exists before one of
  // them is written. Layouts that keep every file in the root have nothing
  // to do: the root was made with the object.
  virtual void PrepareAddress(const DomainAddress& address);

 private:
  // The flag that the packer writes for the address, as built.
  std::string PlainFlagName(const DomainAddress& address) const;
  // The flag that was created as `plain` and is still ours, given back.
  std::string TakeCreatedFlag(const std::string& plain);

  const std::vector<std::string> flag_suffixes_;
  BusyFlags busy_flags_;
  // The flags created here: the name as built, the name created.
  std::map<std::string, std::string> created_flags_;
  KeptFlow kept_flow_;
};

}  // namespace bundor

#endif  // BUNDOR_OUTBOUND_FLOW_FILE_AREA_H_
