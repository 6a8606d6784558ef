#include "pack/bundle_members.h"

#include <algorithm>

#include "support/clock.h"
#include "support/text.h"

namespace bundor {

namespace {

// The clock in steps of a thousandth of a second: hundredths times ten,
// leaving room for ten names within one hundredth.
uint64_t NowStep() {
  const LocalDate date = CurrentDate();
  const LocalTime time = CurrentTime();
  return (static_cast<uint64_t>(LocalUnixTime(date, time)) * 100 +
          time.hundredths) *
         10;
}

}  // namespace

BundleMembers::BundleMembers() : floor_(NowStep() + 10) {}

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
  // Every name of an earlier run lies below the hundredth of a second this
  // run started in (runs for one bundle follow each other, kept apart by
  // the busy flags), so the values start after it and follow the clock.
  // Nothing waits for the clock: a clock set back (the end of daylight
  // saving time) only makes the values go on from the last one.
  const uint64_t candidate = std::max({last_ + 1, floor_, NowStep()});
  last_ = candidate;
  return Base36Name(candidate) + ".pkt";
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
