// The packet names each bundle holds, as far as this run knows them. An
// archiver that adds a file under a name the archive already holds replaces
// the earlier member, and the packet it held is lost; tossers reuse packet
// names once the earlier packet is gone. So a packet goes into a bundle
// under its own name only when the bundle was started by this run and holds
// no member of that name yet; otherwise it gets a fresh name first, one that
// the bundle's member list, read from the bundle, and the names this run
// gave do not hold. No name rests on the clock alone: a clock that stands,
// repeats or goes back gives the next free name.
#ifndef BUNDOR_PACK_BUNDLE_MEMBERS_H_
#define BUNDOR_PACK_BUNDLE_MEMBERS_H_

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "archivers/member_list.h"
#include "support/platform/platform.h"

namespace bundor {

class BundleMembers {
 public:
  // The clock gives milliseconds since 1970 UTC, the reader a bundle's
  // member list; tests pass their own.
  using Clock = std::function<int64_t()>;
  using Reader = std::function<MemberList(const std::string& bundle)>;
  explicit BundleMembers(Clock clock = ReadUtcMilliseconds,
                         Reader reader = ReadMemberList);
  BundleMembers(const BundleMembers&) = delete;
  BundleMembers& operator=(const BundleMembers&) = delete;

  // True when `member` must not go into `bundle` under its own name: the
  // bundle existed before this run, or this run added that name already.
  bool NeedsFreshName(const std::string& bundle, const std::string& member,
                      bool bundle_exists) const;

  // Reads the members of `bundle`, which exists and which this run may add
  // to, unless this run knows them. "" when they are known, else why they
  // cannot be: then no fresh name can be checked against them.
  std::string Learn(const std::string& bundle);

  // Records that `member` went into `bundle`; `created` tells whether this
  // add made the bundle.
  void Added(const std::string& bundle, const std::string& member,
             bool created);

  // A packet name for `bundle` that neither its members nor any name this
  // run gave hold: eight base-36 digits of the UTC clock in milliseconds,
  // or of the value after the last one tried when that is higher; then
  // ".pkt".
  std::string FreshName(const std::string& bundle);

  // Drops what the run knows of `bundle` once the destination's flag is
  // given back: another program may change the bundle from then on, and a
  // run over many destinations would otherwise keep every member name.
  void Forget(const std::string& bundle);

 private:
  struct Bundle {
    bool created_this_run = false;
    std::set<std::string> members;  // lower case
  };
  std::map<std::string, Bundle> bundles_;
  std::set<std::string> given_;  // fresh names given, lower case
  Clock clock_;
  Reader reader_;
  int64_t last_ = 0;  // the last value tried
};

// Eight base-36 digits (0-9, a-z) of the value, the high digits dropped.
std::string Base36Name(uint64_t value);

}  // namespace bundor

#endif  // BUNDOR_PACK_BUNDLE_MEMBERS_H_
