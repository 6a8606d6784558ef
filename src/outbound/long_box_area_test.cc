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

TEST(LongBoxNamingTest, Directories) {
  ScopedTempDir temp;
  LongBoxArea area(temp.Sub("LBOXES"));
  EXPECT_TRUE(Exists(temp.Sub("LBOXES")));
  EXPECT_EQ(0x10u, area.Capabilities());
  const std::string root = temp.Sub("LBOXES/");
  const struct {
    DomainAddress address;
    Flavour flavour;
    const char* directory;
  } cases[] = {
      {MakeDomainAddress(2, 5020, 1, 0), Flavour::kNormal,
       "fidonet.2.5020.1.0.Normal/"},
      {MakeDomainAddress(2, 5020, 1, 0), Flavour::kCrash,
       "fidonet.2.5020.1.0.Crash/"},
      {MakeDomainAddress(2, 5020, 1, 0), Flavour::kImmediate,
       "fidonet.2.5020.1.0.Immediate/"},
      {MakeDomainAddress(2, 5020, 1, 0), Flavour::kDirect,
       "fidonet.2.5020.1.0.Direct/"},
      {MakeDomainAddress(2, 5020, 1, 0), Flavour::kHold,
       "fidonet.2.5020.1.0.Hold/"},
      {MakeDomainAddress(2, 5020, 1, 0), Flavour::kNotSet,
       "fidonet.2.5020.1.0.Normal/"},
      {MakeDomainAddress(2, -1, 1, 7), Flavour::kNormal,
       "fidonet.2.-1.1.7.Normal/"},
      {MakeDomainAddress(39, 2, 3, 0, "amiga", 39, "AmigaNet"), Flavour::kHold,
       "AmigaNet.39.2.3.0.Hold/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(root + c.directory, area.DirectoryFor(c.address, c.flavour))
        << c.directory;
  }
  for (Flavour flavour : kFlavourOrder) {
    EXPECT_TRUE(area.HasBox(flavour)) << static_cast<int>(flavour);
  }
}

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
