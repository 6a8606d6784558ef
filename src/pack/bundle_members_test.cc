#include "pack/bundle_members.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace bundor {
namespace {

// A clock in milliseconds that goes with the real one and moves on by one
// more every `reads_per_step` readings; tests may also set it back.
class StepClock {
 public:
  explicit StepClock(int reads_per_step) : per_step_(reads_per_step) {}
  BundleMembers::Clock Source() {
    return [this] {
      return now_ + (ReadUtcMilliseconds() - start_) + reads_++ / per_step_;
    };
  }
  void SetBack(int64_t ms) { now_ -= ms; }

 private:
  int64_t now_ = 1797000000000;  // December 2026
  const int64_t start_ = ReadUtcMilliseconds();
  int per_step_;
  int64_t reads_ = 0;
};

TEST(BundleMembersTest, OwnNameOnlyInABundleThisRunStarted) {
  StepClock clock(1000);
  BundleMembers members(clock.Source());
  // No bundle yet: nothing to replace.
  EXPECT_FALSE(members.NeedsFreshName("/o/b.mo0", "1.pkt", false));
  // A bundle an earlier run made may hold any name.
  EXPECT_TRUE(members.NeedsFreshName("/o/old.mo0", "1.pkt", true));
  members.Added("/o/b.mo0", "1.PKT", true);
  EXPECT_TRUE(members.NeedsFreshName("/o/b.mo0", "1.pkt", true));
  EXPECT_FALSE(members.NeedsFreshName("/o/b.mo0", "2.pkt", true));
  // Adding to an old bundle does not make it one of this run.
  members.Added("/o/old.mo0", "x.pkt", false);
  EXPECT_TRUE(members.NeedsFreshName("/o/old.mo0", "y.pkt", true));
}

TEST(BundleMembersTest, FreshNamesFollowTheClockAndNeverRepeat) {
  StepClock clock(5);
  BundleMembers members(clock.Source());
  std::string previous;
  for (int i = 0; i < 50; ++i) {
    std::string name = members.FreshName();
    ASSERT_EQ(name.size(), 12u);
    EXPECT_EQ(name.substr(8), ".pkt");
    EXPECT_LT(previous, name);
    previous = name;
  }
  EXPECT_GE(previous, Base36Name(1797000000000 + 49) + ".pkt");
}

// Two runs started at once by cron, each packing the same destination in
// turn, kept apart by its busy flag. Names the first run gave ahead of the
// clock must never come again from the second: the archiver would replace
// that member, and the packet it held would be lost.
TEST(BundleMembersTest, RunsThatFollowEachOtherNeverGiveTheSameName) {
  StepClock clock(10);
  BundleMembers first(clock.Source());
  BundleMembers second(clock.Source());
  std::set<std::string> given;
  for (int i = 0; i < 40; ++i) given.insert(first.FreshName());
  first.LetTheClockPassTheLastName();
  for (int i = 0; i < 40; ++i) {
    EXPECT_TRUE(given.insert(second.FreshName()).second);
  }
  second.LetTheClockPassTheLastName();
  for (int i = 0; i < 40; ++i) {
    EXPECT_TRUE(given.insert(first.FreshName()).second);
  }
}

TEST(BundleMembersTest, FreshNamesGoOnAtOnceWhenTheClockIsSetBack) {
  // An hour back: the clock then stands below the names already given, and
  // a name or a flag that waited for it would take an hour.
  StepClock clock(1000000);
  BundleMembers members(clock.Source());
  std::string previous = members.FreshName();
  clock.SetBack(3600 * 1000);
  for (int i = 0; i < 30; ++i) {
    const std::string name = members.FreshName();
    EXPECT_LT(previous, name);
    previous = name;
  }
  members.LetTheClockPassTheLastName();  // returns at once
}

TEST(BundleMembersTest, Base36Names) {
  EXPECT_EQ(Base36Name(0), "00000000");
  EXPECT_EQ(Base36Name(35), "0000000z");
  EXPECT_EQ(Base36Name(36), "00000010");
  // Names given from 2026 until 2059 begin with a letter beyond "f", so
  // they never meet the hexadecimal names tossers give.
  EXPECT_EQ(Base36Name(1797000000000ULL)[0], 'm');
  EXPECT_EQ(Base36Name(2820000000000ULL)[0], 'z');
}

}  // namespace
}  // namespace bundor
