#include "pack/bundle_members.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/text.h"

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

// A member list reader over a fixed table of bundles.
BundleMembers::Reader TableReader(
    const std::map<std::string, std::vector<std::string>>* table) {
  return [table](const std::string& bundle) {
    MemberList list{MemberListKind::kUnreadable, {}, "no such bundle"};
    auto it = table->find(bundle);
    if (it == table->end()) return list;
    list.kind = MemberListKind::kComplete;
    for (const std::string& name : it->second) list.members.push_back({name});
    return list;
  };
}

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
    std::string name = members.FreshName("/o/b.mo0");
    ASSERT_EQ(name.size(), 12u);
    EXPECT_EQ(name.substr(8), ".pkt");
    EXPECT_LT(previous, name);
    previous = name;
  }
  EXPECT_GE(previous, Base36Name(1797000000000 + 49) + ".pkt");
}

// Clocks that stand, repeat an earlier reading (a fake clock restarted for
// each run) or go back: a fresh name never meets a member the bundle holds
// nor a name this run gave, and nothing waits for the clock.
TEST(BundleMembersTest, FreshNamesPassTheBundlesMembersWhateverTheClock) {
  const int64_t kStart = 1797000000000;
  std::map<std::string, std::vector<std::string>> table;
  const struct {
    const char* what;
    std::function<int64_t()> clock;
  } clocks[] = {
      {"frozen", [] { return kStart; }},
      {"set back", [] { return kStart - 3600 * 1000; }},
      {"moving", [] {
         static int64_t now = kStart;
         return now++;
       }},
  };
  for (const auto& c : clocks) {
    SCOPED_TRACE(c.what);
    table.clear();
    // Three runs under one restarted clock, each adding 20 packets.
    for (int run = 0; run < 3; ++run) {
      BundleMembers members(c.clock, TableReader(&table));
      const bool exists = table.count("/o/b.mo0") != 0;
      if (exists) {
        ASSERT_EQ(members.Learn("/o/b.mo0"), "");
      }
      for (int i = 0; i < 20; ++i) {
        const std::string name = members.FreshName("/o/b.mo0");
        std::vector<std::string>& held = table["/o/b.mo0"];
        for (const std::string& member : held) {
          ASSERT_NE(LowerString(member), name) << "run " << run;
        }
        members.Added("/o/b.mo0", name, !exists);
        held.push_back(run % 2 == 0 ? name : UpperString(name));
      }
    }
    EXPECT_EQ(table["/o/b.mo0"].size(), 60u);
  }
}

TEST(BundleMembersTest, UnreadableMembersAreSaidAndNotGuessed) {
  std::map<std::string, std::vector<std::string>> table = {
      {"/o/b.mo0", {"a.pkt"}}};
  StepClock clock(1000);
  BundleMembers members(clock.Source(), TableReader(&table));
  EXPECT_EQ(members.Learn("/o/b.mo0"), "");
  EXPECT_EQ(members.Learn("/o/gone.mo0"), "no such bundle");
  // Once known, the run's own adds keep the list: it is not read again.
  table.clear();
  EXPECT_EQ(members.Learn("/o/b.mo0"), "");
}

// Once the destination's flag is given back another program may change
// the bundle: what the run knew of it is dropped and read again if needed.
TEST(BundleMembersTest, AForgottenBundleIsReadAgain) {
  std::map<std::string, std::vector<std::string>> table = {
      {"/o/old.mo0", {"a.pkt"}}};
  StepClock clock(1000);
  BundleMembers members(clock.Source(), TableReader(&table));
  members.Added("/o/b.mo0", "1.pkt", true);
  EXPECT_EQ(members.Learn("/o/old.mo0"), "");
  members.Forget("/o/b.mo0");
  members.Forget("/o/old.mo0");
  // No longer a bundle this run started: any name needs a fresh one.
  EXPECT_TRUE(members.NeedsFreshName("/o/b.mo0", "2.pkt", true));
  // The bundle is read again: now it is gone.
  table.clear();
  EXPECT_EQ(members.Learn("/o/old.mo0"), "no such bundle");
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
