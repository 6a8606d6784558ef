// The packet names that a run has added to each bundle. An archiver that
// adds a file under a name the archive already holds replaces the earlier
// member, and the packet it held is lost; tossers reuse packet names once
// the earlier packet is gone. So a packet goes into a bundle under its own
// name only when the bundle was started by this run and holds no member of
// that name yet; otherwise it gets a fresh name first.
#ifndef BUNDOR_PACK_BUNDLE_MEMBERS_H_
#define BUNDOR_PACK_BUNDLE_MEMBERS_H_

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace bundor {

class BundleMembers {
 public:
  BundleMembers();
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

  // A packet name no earlier run can have given and this run has not given:
  // eight base-36 digits of the local time in thousandths of a second
  // (hundredths times ten plus a count), then ".pkt". The first name of a
  // run lies after the hundredth the run started in; no call waits.
  std::string FreshName();

 private:
  struct Bundle {
    bool created_this_run = false;
    std::set<std::string> members;  // lower case
  };
  std::map<std::string, Bundle> bundles_;
  uint64_t floor_;     // the first value this run may give
  uint64_t last_ = 0;  // the last value given
};

// Eight base-36 digits (0-9, a-z) of the value, the high digits dropped.
std::string Base36Name(uint64_t value);

}  // namespace bundor

#endif  // BUNDOR_PACK_BUNDLE_MEMBERS_H_
