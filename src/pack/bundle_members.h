// The packet names that a run has added to each bundle. An archiver that
// adds a file under a name the archive already holds replaces the earlier
// member, and the packet it held is lost; tossers reuse packet names once
// the earlier packet is gone. So a packet goes into a bundle under its own
// name only when the bundle was started by this run and holds no member of
// that name yet; otherwise it gets a fresh name first.
#ifndef BUNDOR_PACK_BUNDLE_MEMBERS_H_
#define BUNDOR_PACK_BUNDLE_MEMBERS_H_

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "support/platform/platform.h"

namespace bundor {

class BundleMembers {
 public:
  // The clock gives milliseconds since 1970 UTC; tests pass their own.
  using Clock = std::function<int64_t()>;
  explicit BundleMembers(Clock clock = ReadUtcMilliseconds);
  BundleMembers(const BundleMembers&) = delete;
  BundleMembers& operator=(const BundleMembers&) = delete;

  // True when `member` must not go into `bundle` under its own name: the
  // bundle existed before this run, or this run added that name already.
  bool NeedsFreshName(const std::string& bundle, const std::string& member,
                      bool bundle_exists) const;

  // Records that `member` went into `bundle`; `created` tells whether this
  // add made the bundle.
  void Added(const std::string& bundle, const std::string& member,
             bool created);

  // A packet name that no bundle member given by this or an earlier run
  // has: eight base-36 digits of the UTC clock in milliseconds, or of the
  // value after the last one given when that is higher; then ".pkt".
  std::string FreshName();

  // Called before the destination's busy flag is given back: waits until
  // the clock has passed the last name given, so that whoever packs for
  // the destination next (this run or another run started at the same
  // time) gives only higher names. A clock set back by more than a minute
  // is not waited for.
  void LetTheClockPassTheLastName();

 private:
  struct Bundle {
    bool created_this_run = false;
    std::set<std::string> members;  // lower case
  };
  std::map<std::string, Bundle> bundles_;
  Clock clock_;
  int64_t last_ = 0;  // the last value given
};

// Eight base-36 digits (0-9, a-z) of the value, the high digits dropped.
std::string Base36Name(uint64_t value);

}  // namespace bundor

#endif  // BUNDOR_PACK_BUNDLE_MEMBERS_H_
