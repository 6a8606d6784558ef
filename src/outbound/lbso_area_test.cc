#include "outbound/lbso_area.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outbound/outbound_testing.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::Exists;
using testing::ListDir;
using testing::MakeDomainAddress;
using testing::ReadFile;
using testing::ScopedTempDir;
using testing::WriteFile;

TEST(LbsoNamingTest, Names) {
  ScopedTempDir temp;
  LbsoArea area(temp.Sub("FIDO/LBSO/"));
  EXPECT_EQ(temp.Sub("FIDO/LBSO"), area.Root());
  EXPECT_TRUE(Exists(temp.Sub("FIDO/LBSO")));
  EXPECT_EQ(0x37u, area.Capabilities());
  const std::string root = temp.Sub("FIDO/LBSO/");
  const struct {
    DomainAddress address;
    const char* base;
  } cases[] = {
      {MakeDomainAddress(2, 5020, 1, 0), "fidonet.2.5020.1.0."},
      {MakeDomainAddress(2, 5020, 1, 5), "fidonet.2.5020.1.5."},
      {MakeDomainAddress(2, -1, 1, 0), "fidonet.2.-1.1.0."},
      {MakeDomainAddress(4097, 5020, 1, 0), "fidonet.4097.5020.1.0."},
      {MakeDomainAddress(39, 2, 3, 0, "amiga", 39, "AmigaNet"),
       "AmigaNet.39.2.3.0."},
      {MakeDomainAddress(2, 5020, 1, 0, "outbound", 2, ""),
       "fidonet.2.5020.1.0."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(root + c.base, area.BaseName(c.address)) << c.base;
    EXPECT_EQ(root, area.DirectoryFor(c.address, Flavour::kHold)) << c.base;
  }
  EXPECT_EQ(
      root + "fidonet.2.5020.1.0.Normal.List",
      area.FlowFileName(MakeDomainAddress(2, 5020, 1, 0), Flavour::kNormal));
  EXPECT_EQ(
      root + "fidonet.2.5020.1.0.Immediate.List",
      area.FlowFileName(MakeDomainAddress(2, 5020, 1, 0), Flavour::kImmediate));
}

TEST(LbsoBusyTest, FlagCreatedTestedAndRemoved) {
  ScopedTempDir temp;
  LbsoArea area(temp.Sub("lbso"));
  const DomainAddress node = MakeDomainAddress(2, 5020, 1, 0);
  const std::string flag = temp.Sub("lbso/fidonet.2.5020.1.0.Busy");
  EXPECT_FALSE(area.IsBusy(node));
  EXPECT_EQ(FlagResult::kCreated, area.SetBusyFlag(node, true));
  EXPECT_TRUE(Exists(flag));
  EXPECT_TRUE(area.IsBusy(node));
  EXPECT_EQ(FlagResult::kRemoved, area.SetBusyFlag(node, false));
  EXPECT_FALSE(Exists(flag));
  EXPECT_EQ(std::vector<std::string>{}, ListDir(temp.Sub("lbso")));
}

TEST(LbsoBusyTest, ForeignFlagInAnyCaseIsBusyAndStays) {
  ScopedTempDir temp;
  LbsoArea area(temp.Sub("lbso"));
  const DomainAddress node = MakeDomainAddress(2, 5020, 1, 0);
  const std::string foreign = temp.Sub("lbso/FIDONET.2.5020.1.0.BUSY");
  WriteFile(foreign, "mailer");
  EXPECT_TRUE(area.IsBusy(node));
  EXPECT_EQ(FlagResult::kBusy, area.SetBusyFlag(node, true));
  EXPECT_EQ(FlagResult::kBusy, area.SetBusyFlag(node, false));
  EXPECT_EQ("mailer", ReadFile(foreign));
  EXPECT_EQ(std::vector<std::string>{"FIDONET.2.5020.1.0.BUSY"},
            ListDir(temp.Sub("lbso")));
}

TEST(LbsoFlowTest, AppendReadAndRewrite) {
  ScopedTempDir temp;
  LbsoArea area(temp.Sub("lbso"));
  const DomainAddress node = MakeDomainAddress(2, 5020, 1, 0);
  EXPECT_EQ(0, area.AppendToFlow(node, "/b/x.mo0", Flavour::kCrash,
                                 kSendMarkTruncate));
  EXPECT_EQ(
      0, area.AppendToFlow(node, "/b/y.mo0", Flavour::kCrash, kSendMarkKill));
  const std::string crash = temp.Sub("lbso/fidonet.2.5020.1.0.Crash.List");
  EXPECT_EQ("#/b/x.mo0\r\n^/b/y.mo0\r\n", ReadFile(crash));
  FlowEntryList entries;
  area.ReadFlow(node, &entries);
  ASSERT_EQ(2u, entries.size());
  EXPECT_EQ(Flavour::kCrash, entries[0].Flavour);
  EXPECT_EQ(kSendMarkTruncate, entries[0].SendMark);
  EXPECT_EQ("/b/x.mo0", entries[0].Name);
  entries[1].Flavour = Flavour::kHold;
  area.WriteFlow(node, entries);
  EXPECT_EQ("#/b/x.mo0\r\n", ReadFile(crash));
  EXPECT_EQ("^/b/y.mo0\r\n",
            ReadFile(temp.Sub("lbso/fidonet.2.5020.1.0.Hold.List")));
  EXPECT_EQ((std::vector<std::string>{"fidonet.2.5020.1.0.Crash.List",
                                      "fidonet.2.5020.1.0.Hold.List"}),
            ListDir(temp.Sub("lbso")));
}

}  // namespace
}  // namespace bundor
