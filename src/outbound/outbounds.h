// The outbounds of one run: an outbound object per configured root, the one
// of the run's mode, and the busy flags, which every outbound that keeps
// them holds whatever the mode is.
#ifndef BUNDOR_OUTBOUND_OUTBOUNDS_H_
#define BUNDOR_OUTBOUND_OUTBOUNDS_H_

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "outbound/outbound_address.h"
#include "outbound/outbound_area.h"
#include "support/build.h"

namespace bundor {

class Outbounds {
 public:
  Outbounds();
  ~Outbounds();
  Outbounds(const Outbounds&) = delete;
  Outbounds& operator=(const Outbounds&) = delete;

  // Builds an object on each root of a mode the build offers. Building an
  // object makes its root (told in the log) when `make_roots` is set;
  // otherwise only roots that exist get one.
  void Build(const OutboundRoots& roots, bool make_roots,
             const std::string& log_file);
  // Makes the object of the mode the current one; with `ignore_busy_flags`
  // (IGNOREBSY) the busy-flag calls below see and make no flags at all.
  void Choose(OutboundMode mode, bool ignore_busy_flags);

  // Puts the object of the mode in place of the one built (tests).
  void Put(OutboundMode mode, std::unique_ptr<OutboundArea> area);
  // The object built on the mode's root; nullptr when none is.
  const OutboundArea* Of(OutboundMode mode) const;
  // The outbound of the run's mode; nullptr when it has none.
  OutboundArea* Current() const { return current_; }

  // Busy flags, kept in every outbound that exists and keeps them (the BSO
  // outbound, then the LBSO outbound).
  //
  // True when either outbound has a busy flag of the address.
  bool IsBusy(const DomainAddress& address);
  // Creates the packer's flags. Flags are created exclusively, so another
  // program's flag that appeared after IsBusy is never overwritten: the
  // call then removes the flags it did create itself and returns false,
  // and the caller treats the address as busy. A flag that cannot be
  // written is ignored. True otherwise.
  [[nodiscard]] bool SetBusy(const DomainAddress& address);
  // Removes the packer's flags; false when one of them stays (a mailer
  // would then take the address for busy until someone removes it).
  bool ClearBusy(const DomainAddress& address);
  // The same in two steps, so that the flags of many addresses are erased
  // together: the flags the caller erases (one name per outbound, "" where
  // there is none to erase), then the result of ClearBusy, given the error
  // code of each erasure (0 when erased).
  std::vector<std::string> TakeOwnBusyFlags(const DomainAddress& address);
  bool OwnBusyFlagsErased(const DomainAddress& address,
                          const std::vector<std::string>& flags,
                          const std::vector<int>& errors);
  // Removes the flags of the address that a packer on this machine left
  // in a process that has died; gives them, for the log.
  std::vector<StaleFlag> RemoveStaleBusyFlags(const DomainAddress& address);
  // The same for every such flag of any node lying in `directory`.
  std::vector<StaleFlag> RemoveStaleBusyFlagsIn(const std::string& directory);
  // The files that the flags' creation left and could not remove, for the
  // log (FlowFileArea::TakeLeftFlagFiles of every outbound).
  std::vector<LeftFile> TakeLeftFlagFiles();

 private:
  // The outbounds that keep busy flags, in the order they are asked.
  std::vector<FlowFileArea*> BusyFlagOutbounds() const;

  // By the value of OutboundMode.
  std::array<std::unique_ptr<OutboundArea>, kModeCount> areas_;
  OutboundArea* current_ = nullptr;
  bool ignore_busy_flags_ = false;
};

}  // namespace bundor

#endif  // BUNDOR_OUTBOUND_OUTBOUNDS_H_
