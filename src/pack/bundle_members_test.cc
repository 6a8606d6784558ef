#include "pack/bundle_members.h"

#include <gtest/gtest.h>

#include "support/clock.h"

namespace bundor {
namespace {

// A clock that stands at one second for a number of readings, then moves on.
class SteppingClock {
 public:
  explicit SteppingClock(int readings_per_second)
      : per_second_(readings_per_second) {
    SetClockForTesting(
        [] {
          return LocalDate{2026, 12, 14, 1};
        },
        [this] { return Now(); });
  }
  ~SteppingClock() { SetClockForTesting(nullptr, nullptr); }

 private:
  LocalTime Now() {
    LocalTime t;
    t.hour = 10;
    t.second = reads_++ / per_second_;
    return t;
  }
  int per_second_;
  int reads_ = 0;
};

TEST(BundleMembersTest, OwnNameOnlyInABundleThisRunStarted) {
  SteppingClock clock(1000);
  BundleMembers members;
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

TEST(BundleMembersTest, FreshNamesStartAfterTheRunsFirstHundredthNeverRepeat) {
  SteppingClock clock(5);
  BundleMembers members;  // constructed at second 0 of 10:00
  const uint64_t start = 10 * 3600 + LocalUnixTime({2026, 12, 14, 1}, {});
  std::string previous;
  for (int i = 0; i < 50; ++i) {
    std::string name = members.FreshName();
    ASSERT_EQ(name.size(), 12u);
    EXPECT_EQ(name.substr(8), ".pkt");
    EXPECT_LT(previous, name);
    previous = name;
  }
  EXPECT_GT(members.FreshName(), Base36Name(start * 1000 + 10));
}

TEST(BundleMembersTest, FreshNamesGoOnAtOnceWhenTheClockIsSetBack) {
  // The end of daylight saving time: from 03:00 back to 02:00. The clock
  // stands still, so a name that waited for it would never come.
  int hour = 3;
  int time_reads = 0;
  SetClockForTesting(
      [] {
        return LocalDate{2026, 10, 25, 0};
      },
      [&hour, &time_reads] {
        ++time_reads;
        LocalTime t;
        t.hour = hour;
        return t;
      });
  BundleMembers members;
  std::string previous = members.FreshName();
  hour = 2;
  for (int i = 0; i < 30; ++i) {
    const std::string name = members.FreshName();
    EXPECT_LT(previous, name);
    previous = name;
  }
  EXPECT_LE(time_reads, 40);
  SetClockForTesting(nullptr, nullptr);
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
