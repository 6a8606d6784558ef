#include "outbound/long_box_area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "outbound/outbound_testing.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::Exists;
using testing::MakeDomainAddress;
using testing::ScopedTempDir;
using testing::WriteFile;

TEST(LongBoxAreaTest, ReadFlowListsPlainFilesOfEveryBox) {
  ScopedTempDir temp;
  LongBoxArea area(temp.Sub("boxes"));
  const DomainAddress node = MakeDomainAddress(2, 5020, 1, 0);
  WriteFile(temp.Sub("boxes/fidonet.2.5020.1.0.Crash/a.mo0"), "abc");
  WriteFile(temp.Sub("boxes/fidonet.2.5020.1.0.Crash/.hidden"), "x");
  testing::MakeDirs(temp.Sub("boxes/fidonet.2.5020.1.0.Crash/subdir"));
  WriteFile(temp.Sub("boxes/fidonet.2.5020.1.0.Hold/b.tu1"), "");
  WriteFile(temp.Sub("boxes/fidonet.2.5020.1.1.Hold/other.mo0"), "");
  FlowEntryList entries;
  area.ReadFlow(node, &entries);
  ASSERT_EQ(2u, entries.size());
  EXPECT_EQ(Flavour::kCrash, entries[0].Flavour);
  EXPECT_EQ(kSendMarkKill, entries[0].SendMark);
  EXPECT_EQ(temp.Sub("boxes/fidonet.2.5020.1.0.Crash/a.mo0"), entries[0].Name);
  EXPECT_EQ(3, entries[0].Size);
  EXPECT_NE(-1, entries[0].Time);
  EXPECT_EQ(Flavour::kHold, entries[1].Flavour);
  EXPECT_EQ(temp.Sub("boxes/fidonet.2.5020.1.0.Hold/b.tu1"), entries[1].Name);
  EXPECT_EQ(0, entries[1].Size);
}

TEST(LongBoxAreaTest, UnsupportedOperationsEndTheRun) {
  ScopedTempDir temp;
  LongBoxArea area(temp.Sub("boxes"));
  const DomainAddress node = MakeDomainAddress(2, 5020, 1, 0);
  EXPECT_EXIT(area.IsBusy(node), ::testing::ExitedWithCode(217), "");
  EXPECT_EXIT(area.SetBusyFlag(node, true), ::testing::ExitedWithCode(217), "");
  EXPECT_EXIT(area.AppendToFlow(node, "x", Flavour::kNormal, 1),
              ::testing::ExitedWithCode(217), "");
  EXPECT_EXIT(area.WriteFlow(node, {}), ::testing::ExitedWithCode(217), "");
}

}  // namespace
}  // namespace bundor
