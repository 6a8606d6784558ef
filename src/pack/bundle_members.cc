/*
 * Keeps, for each bundle path, the lower-case member names this run has read or added, and gives
 * fresh packet names that neither those names nor any earlier fresh name hold. Learn fills a
 * bundle's set once from the reader and Added extends it. NeedsFreshName checks against the set,
 * FreshName steps a counter that never falls behind the clock, and Forget drops a bundle so that
 * the next Learn reads it again.
 */
#include "pack/bundle_members.h"

#include <algorithm>
#include <utility>

#include "support/paths.h"
#include "support/text.h"

namespace bundor {

BundleMembers::BundleMembers(Clock clock, Reader reader)
    : clock_(std::move(clock)), reader_(std::move(reader)) {}

bool BundleMembers::NeedsFreshName(const std::string& bundle,
                                   const std::string& member,
                                   bool bundle_exists) const {
  if (!bundle_exists) return false;
  auto it = bundles_.find(bundle);
  // A bundle this run does not know, or did not create, always needs a fresh name.
  if (it == bundles_.end() || !it->second.created_this_run) return true;
  return it->second.members.count(LowerString(member)) != 0;
}

std::string BundleMembers::Learn(const std::string& bundle) {
  // While the run holds the destination's flag only it changes the bundle,
  // so what it read and added since stays true.
  if (bundles_.count(bundle) != 0) return "";
  const MemberList list = reader_(bundle);
  // A list that is not complete leaves the bundle unknown, so a later Learn reads it again.
  if (list.kind != MemberListKind::kComplete) {
    return list.reason.empty() ? "its members cannot be read" : list.reason;
  }
  Bundle& known = bundles_[bundle];
  for (const ArchiveMember& member : list.members) {
    known.members.insert(LowerString(ExtractFileName(member.name)));
  }
  return "";
}

void BundleMembers::Added(const std::string& bundle, const std::string& member,
                          bool created) {
  // emplace leaves an existing entry alone, so `created` counts only at the first add; a later add
  // cannot make an older bundle this run's.
  auto inserted = bundles_.emplace(bundle, Bundle());
  if (inserted.second) inserted.first->second.created_this_run = created;
  inserted.first->second.members.insert(LowerString(member));
}

std::string BundleMembers::FreshName(const std::string& bundle) {
  static const std::set<std::string> kNone;
  auto it = bundles_.find(bundle);
  const std::set<std::string>& held =
      it == bundles_.end() ? kNone : it->second.members;
  for (;;) {
    // With the clock frozen at 1000 and last_ at 1000, the tries are 1001, 1002 and so on; each
    // try rises by at least one, so taken names are passed without waiting.
    last_ = std::max(last_ + 1, clock_());
    const std::string name = Base36Name(static_cast<uint64_t>(last_)) + ".pkt";
    // Through the short-circuit, given_ takes a name only when the bundle lacks it, and it keeps
    // names unique across all bundles of the run.
    if (held.count(name) == 0 && given_.insert(name).second) return name;
  }
}

void BundleMembers::Forget(const std::string& bundle) {
  bundles_.erase(bundle);
}

std::string Base36Name(uint64_t value) {
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  // Digits fill from the right and any above eight are lost; 36 gives "00000010".
  std::string name(8, '0');
  for (int i = 7; i >= 0; --i) {
    name[i] = kDigits[value % 36];
    value /= 36;
  }
  return name;
}

}  // namespace bundor
