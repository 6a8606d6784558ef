/*
 * Tests the LBSO layout through its public calls: the base names, the directory and the flow-file
 * names it builds, the busy flag's lifecycle and its respect for a flag it did not make, and flow
 * lines being appended, read back and spread over the flavours' files when rewritten. Each test
 * works in its own temporary directory.
 */
#include "outbound/lbso_area.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outbound/outbound_testing.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

TEST(LbsoNamingTest, Names) {
  testing::ScopedTempDir temp;
  LbsoArea area(temp.Sub("FIDO/LBSO/"));
  // The trailing separator of the root is dropped, and the constructor creates the directory.
  EXPECT_EQ(temp.Sub("FIDO/LBSO"), area.Root());
  EXPECT_TRUE(testing::Exists(temp.Sub("FIDO/LBSO")));
  const std::string root = temp.Sub("FIDO/LBSO/");
  const struct {
    DomainAddress address;
    // The cases show a negative net written as "-1", a named domain such as AmigaNet used as
    // given, and an empty domain name falling back to "fidonet".
    const char* base;
  } cases[] = {
      {testing::MakeDomainAddress(2, 5020, 1, 0), "fidonet.2.5020.1.0."},
      {testing::MakeDomainAddress(2, 5020, 1, 5), "fidonet.2.5020.1.5."},
      {testing::MakeDomainAddress(2, -1, 1, 0), "fidonet.2.-1.1.0."},
      {testing::MakeDomainAddress(4097, 5020, 1, 0), "fidonet.4097.5020.1.0."},
      {testing::MakeDomainAddress(39, 2, 3, 0, "amiga", 39, "AmigaNet"),
       "AmigaNet.39.2.3.0."},
      {testing::MakeDomainAddress(2, 5020, 1, 0, "outbound", 2, ""),
       "fidonet.2.5020.1.0."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(root + c.base, area.BaseName(c.address)) << c.base;
    // The flavour makes no difference: every directory is the root with its separator.
    EXPECT_EQ(root, area.DirectoryFor(c.address, Flavour::kHold)) << c.base;
  }
  // A flow file name is the base name, then the flavour word, then ".List".
  EXPECT_EQ(root + "fidonet.2.5020.1.0.Normal.List",
            area.FlowFileName(testing::MakeDomainAddress(2, 5020, 1, 0),
                              Flavour::kNormal));
  EXPECT_EQ(root + "fidonet.2.5020.1.0.Immediate.List",
            area.FlowFileName(testing::MakeDomainAddress(2, 5020, 1, 0),
                              Flavour::kImmediate));
}

TEST(LbsoBusyTest, FlagCreatedTestedAndRemoved) {
  testing::ScopedTempDir temp;
  LbsoArea area(temp.Sub("lbso"));
  const DomainAddress node = testing::MakeDomainAddress(2, 5020, 1, 0);
  const std::string flag = temp.Sub("lbso/fidonet.2.5020.1.0.Busy");
  EXPECT_FALSE(area.IsBusy(node));
  EXPECT_EQ(FlagResult::kCreated, area.SetBusyFlag(node, true));
  EXPECT_TRUE(testing::Exists(flag));
  EXPECT_TRUE(area.IsBusy(node));
  EXPECT_EQ(FlagResult::kRemoved, area.SetBusyFlag(node, false));
  EXPECT_FALSE(testing::Exists(flag));
  // Taking the flag back removes the file it created, leaving the directory empty.
  EXPECT_EQ(std::vector<std::string>{}, testing::ListDir(temp.Sub("lbso")));
}

// A flag in another letter case still counts as busy, and both setting and clearing the flag leave
// it and its content alone.
TEST(LbsoBusyTest, ForeignFlagInAnyCaseIsBusyAndStays) {
  testing::ScopedTempDir temp;
  LbsoArea area(temp.Sub("lbso"));
  const DomainAddress node = testing::MakeDomainAddress(2, 5020, 1, 0);
  const std::string foreign = temp.Sub("lbso/FIDONET.2.5020.1.0.BUSY");
  testing::WriteFile(foreign, "mailer");
  EXPECT_TRUE(area.IsBusy(node));
  EXPECT_EQ(FlagResult::kBusy, area.SetBusyFlag(node, true));
  EXPECT_EQ(FlagResult::kBusy, area.SetBusyFlag(node, false));
  EXPECT_EQ("mailer", testing::ReadFile(foreign));
  EXPECT_EQ(std::vector<std::string>{"FIDONET.2.5020.1.0.BUSY"},
            testing::ListDir(temp.Sub("lbso")));
}

TEST(LbsoFlowTest, AppendReadAndRewrite) {
  testing::ScopedTempDir temp;
  LbsoArea area(temp.Sub("lbso"));
  const DomainAddress node = testing::MakeDomainAddress(2, 5020, 1, 0);
  EXPECT_EQ(0, area.AppendToFlow(node, "/b/x.mo0", Flavour::kCrash,
                                 kSendMarkTruncate));
  EXPECT_EQ(
      0, area.AppendToFlow(node, "/b/y.mo0", Flavour::kCrash, kSendMarkKill));
  const std::string crash = temp.Sub("lbso/fidonet.2.5020.1.0.Crash.List");
  // The truncate mark is written as "#" and the kill mark as "^", and every line ends in CR LF.
  EXPECT_EQ("#/b/x.mo0\r\n^/b/y.mo0\r\n", testing::ReadFile(crash));
  FlowEntryList entries;
  area.ReadFlow(node, &entries);
  ASSERT_EQ(2u, entries.size());
  EXPECT_EQ(Flavour::kCrash, entries[0].Flavour);
  EXPECT_EQ(kSendMarkTruncate, entries[0].SendMark);
  EXPECT_EQ("/b/x.mo0", entries[0].Name);
  // WriteFlow files each entry under its own flavour, so changing this entry's flavour moves its
  // line to Hold.List.
  entries[1].Flavour = Flavour::kHold;
  area.WriteFlow(node, entries);
  EXPECT_EQ("#/b/x.mo0\r\n", testing::ReadFile(crash));
  EXPECT_EQ("^/b/y.mo0\r\n",
            testing::ReadFile(temp.Sub("lbso/fidonet.2.5020.1.0.Hold.List")));
  // Only flavours that have entries get a file.
  EXPECT_EQ((std::vector<std::string>{"fidonet.2.5020.1.0.Crash.List",
                                      "fidonet.2.5020.1.0.Hold.List"}),
            testing::ListDir(temp.Sub("lbso")));
}

}  // namespace
}  // namespace bundor
