#include "pack/bundle_members.h"

#include <algorithm>
#include <utility>

#include "support/text.h"

namespace bundor {

namespace {

// How far back a clock may be set before the wait for it is given up.
constexpr int64_t kLongestWaitMs = 60 * 1000;

}  // namespace

BundleMembers::BundleMembers(Clock clock) : clock_(std::move(clock)) {}

bool BundleMembers::NeedsFreshName(const std::string& bundle,
                                   const std::string& member,
                                   bool bundle_exists) const {
  if (!bundle_exists) return false;
  auto it = bundles_.find(bundle);
  if (it == bundles_.end() || !it->second.created_this_run) return true;
  return it->second.members.count(LowerString(member)) != 0;
}

void BundleMembers::Added(const std::string& bundle, const std::string& member,
                          bool created) {
  auto inserted = bundles_.emplace(bundle, Bundle());
  if (inserted.second) inserted.first->second.created_this_run = created;
  inserted.first->second.members.insert(LowerString(member));
}

std::string BundleMembers::FreshName() {
  // Runs for one bundle follow each other, kept apart by the busy flag, and
  // each lets the clock pass its last name before it gives the flag back;
  // so values from the clock are above every earlier run's. Within a run
  // the values may run ahead of the clock: nothing waits here, and a clock
  // set back only makes the values go on from the last one.
  last_ = std::max(last_ + 1, clock_());
  return Base36Name(static_cast<uint64_t>(last_)) + ".pkt";
}

void BundleMembers::LetTheClockPassTheLastName() {
  for (;;) {
    const int64_t now = clock_();
    if (now > last_ || last_ - now > kLongestWaitMs) return;
    PauseMilliseconds(static_cast<int>(last_ - now + 1));
  }
}

std::string Base36Name(uint64_t value) {
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string name(8, '0');
  for (int i = 7; i >= 0; --i) {
    name[i] = kDigits[value % 36];
    value /= 36;
  }
  return name;
}

}  // namespace bundor
