// The run's outbounds: busy flags with real outbounds in a temporary tree.
#include "outbound/outbounds.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "outbound/bso_area.h"
#include "outbound/lbso_area.h"
#include "outbound/outbound_testing.h"
#include "outbound/tbox_area.h"
#include "support/platform/platform.h"
#include "support/text.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

// The busy operations with real outbounds in a temporary tree.
class OutboundsBusyTest : public ::testing::Test {
 protected:
  void AddBso() {
    outbounds_.Put(OutboundMode::kBso,
                   std::make_unique<BsoArea>(dir_.Sub("fido")));
  }
  void AddLbso() {
    outbounds_.Put(OutboundMode::kLbso,
                   std::make_unique<LbsoArea>(dir_.Sub("lbso")));
  }
  std::string BsoFlag() const { return dir_.Sub("fido/outbound/139c0001.bsy"); }
  std::string LbsoFlag() const {
    return dir_.Sub("lbso/fidonet.2.5020.1.0.Busy");
  }

  testing::ScopedTempDir dir_;
  Outbounds outbounds_;
  const DomainAddress address_ = testing::MakeDomainAddress(2, 5020, 1, 0);
};

TEST_F(OutboundsBusyTest, NoFlagsWithoutBsoOrLbsoOutbound) {
  outbounds_.Put(OutboundMode::kTbox,
                 std::make_unique<TBoxArea>(dir_.Sub("tboxes")));
  outbounds_.Choose(OutboundMode::kTbox, false);
  EXPECT_FALSE(outbounds_.IsBusy(address_));
  EXPECT_TRUE(outbounds_.SetBusy(address_));
  outbounds_.ClearBusy(address_);
  EXPECT_EQ(std::vector<std::string>{}, testing::ListDir(dir_.Sub("tboxes")));
}

TEST_F(OutboundsBusyTest, FlagsAreSetAndClearedInBothOutbounds) {
  AddBso();
  AddLbso();
  outbounds_.Put(OutboundMode::kTbox,
                 std::make_unique<TBoxArea>(dir_.Sub("tboxes")));
  outbounds_.Choose(OutboundMode::kTbox, false);
  EXPECT_FALSE(outbounds_.IsBusy(address_));
  ASSERT_TRUE(outbounds_.SetBusy(address_));
  EXPECT_TRUE(testing::Exists(BsoFlag()));
  EXPECT_TRUE(testing::Exists(LbsoFlag()));
  EXPECT_TRUE(outbounds_.IsBusy(address_));
  EXPECT_TRUE(outbounds_.ClearBusy(address_));
  EXPECT_FALSE(testing::Exists(BsoFlag()));
  EXPECT_FALSE(testing::Exists(LbsoFlag()));
  EXPECT_FALSE(outbounds_.IsBusy(address_));
}

// Cleared in two steps, the caller erasing the flags in between: a flag
// whose erasure failed is tried again as ClearBusy would.
TEST_F(OutboundsBusyTest, FlagsAreClearedInTwoSteps) {
  AddBso();
  AddLbso();
  outbounds_.Choose(OutboundMode::kBso, false);
  ASSERT_TRUE(outbounds_.SetBusy(address_));
  const std::vector<std::string> flags = outbounds_.TakeOwnBusyFlags(address_);
  // The names as created (in upper case where names ignore case).
  ASSERT_EQ(flags.size(), 2u);
  EXPECT_EQ(UpperString(flags[0]), UpperString(BsoFlag()));
  EXPECT_EQ(UpperString(flags[1]), UpperString(LbsoFlag()));
  ASSERT_EQ(0, RemoveFile(BsoFlag()));
  EXPECT_TRUE(testing::Exists(LbsoFlag()));
  EXPECT_TRUE(outbounds_.OwnBusyFlagsErased(address_, flags, {0, 5}));
  EXPECT_FALSE(testing::Exists(BsoFlag()));
  EXPECT_FALSE(testing::Exists(LbsoFlag()));
  EXPECT_FALSE(outbounds_.IsBusy(address_));
}

// Nothing to erase where no flag is ours; another program's flag stays.
TEST_F(OutboundsBusyTest, NoOwnFlagToTakeLeavesForeignOnes) {
  AddBso();
  AddLbso();
  outbounds_.Choose(OutboundMode::kBso, false);
  testing::WriteFile(BsoFlag(), "mailer");
  const std::vector<std::string> flags = outbounds_.TakeOwnBusyFlags(address_);
  EXPECT_EQ(flags, (std::vector<std::string>{"", ""}));
  EXPECT_TRUE(outbounds_.OwnBusyFlagsErased(address_, flags, {0, 0}));
  EXPECT_EQ(testing::ReadFile(BsoFlag()), "mailer");
}

TEST_F(OutboundsBusyTest, ForeignFlagInEitherOutboundMakesBusy) {
  AddBso();
  AddLbso();
  testing::WriteFile(LbsoFlag(), "");
  EXPECT_TRUE(outbounds_.IsBusy(address_));
  std::remove(LbsoFlag().c_str());
  testing::WriteFile(dir_.Sub("fido/outbound/139C0001.CSY"), "");
  EXPECT_TRUE(outbounds_.IsBusy(address_));
}

// Another program's flag that appears between the test and the creation
// is left alone, and the flag this call made in the other outbound is
// taken back.
TEST_F(OutboundsBusyTest, FlagAppearingAfterTheTestMakesSetFail) {
  AddBso();
  AddLbso();
  ASSERT_FALSE(outbounds_.IsBusy(address_));
  testing::WriteFile(LbsoFlag(), "mailer");
  EXPECT_FALSE(outbounds_.SetBusy(address_));
  EXPECT_FALSE(testing::Exists(BsoFlag()));
  EXPECT_EQ("mailer", testing::ReadFile(LbsoFlag()));

  // The same with the foreign flag in the first outbound asked.
  std::remove(LbsoFlag().c_str());
  testing::WriteFile(BsoFlag(), "binkd");
  EXPECT_FALSE(outbounds_.SetBusy(address_));
  EXPECT_EQ("binkd", testing::ReadFile(BsoFlag()));
  EXPECT_FALSE(testing::Exists(LbsoFlag()));
  outbounds_.ClearBusy(address_);
  EXPECT_EQ("binkd", testing::ReadFile(BsoFlag()));
}

TEST_F(OutboundsBusyTest, IgnoreBsyNeitherTestsNorWritesFlags) {
  AddBso();
  testing::WriteFile(BsoFlag(), "binkd");
  outbounds_.Choose(OutboundMode::kBso, /*ignore_busy_flags=*/true);
  EXPECT_FALSE(outbounds_.IsBusy(address_));
  EXPECT_TRUE(outbounds_.SetBusy(address_));
  outbounds_.ClearBusy(address_);
  EXPECT_EQ("binkd", testing::ReadFile(BsoFlag()));

  std::remove(BsoFlag().c_str());
  EXPECT_TRUE(outbounds_.SetBusy(address_));
  EXPECT_FALSE(testing::Exists(BsoFlag()));
}

TEST_F(OutboundsBusyTest, PointFlagLivesInThePointDirectory) {
  AddBso();
  const DomainAddress point = testing::MakeDomainAddress(2, 5020, 1, 5);
  ASSERT_TRUE(outbounds_.SetBusy(point));
  EXPECT_TRUE(
      testing::Exists(dir_.Sub("fido/outbound/139c0001.pnt/00000005.bsy")));
  EXPECT_FALSE(outbounds_.IsBusy(address_));
  outbounds_.ClearBusy(point);
  EXPECT_FALSE(
      testing::Exists(dir_.Sub("fido/outbound/139c0001.pnt/00000005.bsy")));
}

}  // namespace
}  // namespace bundor
