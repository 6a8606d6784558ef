/*
 * Checks the BSO outbound: flow file names in both letter cases, creation of the root, and busy
 * flags of our own and of others, including flags in point and zone directories and flags that
 * cannot be written. It also checks appending, reading and rewriting flow files. The fixtures
 * build the area in the build's default letter case and check paths written in lower case.
 */
#include "outbound/bso_area.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "outbound/outbound_testing.h"
#include "support/platform/platform.h"
#include "support/text.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::Exists;
using testing::ListDir;
using testing::MakeDomainAddress;
using testing::ReadFile;
using testing::ScopedTempDir;
using testing::WriteFile;

// Each flavour maps to its own extension. kNotSet gives flo, the same as kNormal.
TEST(BsoNamingTest, FlowFileNames) {
  ScopedTempDir temp;
  BsoArea lower(temp.Sub("lower"), BsoLetterCase::kLower);
  BsoArea upper(temp.Sub("upper"), BsoLetterCase::kUpper);
  const DomainAddress address = MakeDomainAddress(2, 5020, 1, 0);
  const struct {
    Flavour flavour;
    const char* extension;
  } cases[] = {{Flavour::kImmediate, "ilo"}, {Flavour::kCrash, "clo"},
               {Flavour::kDirect, "dlo"},    {Flavour::kNormal, "flo"},
               {Flavour::kHold, "hlo"},      {Flavour::kNotSet, "flo"}};
  for (const auto& c : cases) {
    EXPECT_EQ(temp.Sub("lower/outbound/139c0001.") + c.extension,
              lower.FlowFileName(address, c.flavour))
        << c.extension;
    // The upper-case area makes both the base name and the extension upper case.
    EXPECT_EQ(temp.Sub("upper/outbound/139C0001.") + UpperString(c.extension),
              upper.FlowFileName(address, c.flavour))
        << c.extension;
  }
}

// The trailing separator is cut from Root, and the missing parents a and b are created together
// with the root.
TEST(BsoAreaTest, ConstructionStripsSeparatorAndCreatesRoot) {
  ScopedTempDir temp;
  BsoArea area(temp.Sub("a/b/fido/"));
  EXPECT_EQ(temp.Sub("a/b/fido"), area.Root());
  EXPECT_TRUE(Exists(temp.Sub("a/b/fido")));
}

// Busy-flag tests for a node in zone 2, the main zone, so its names lie directly in fido/outbound.
class BsoBusyTest : public ::testing::Test {
 protected:
  BsoBusyTest() : area_(temp_.Sub("fido")) {}

  ScopedTempDir temp_;
  BsoArea area_;
  DomainAddress node_ = MakeDomainAddress(2, 5020, 1, 0);
};

// Our flag holds OwnFlagContent and still counts as busy. RemoveStale leaves it at once because
// the path is in the owned set.
TEST_F(BsoBusyTest, OwnFlagHoldsTheProcessIdAndIsRemoved) {
  EXPECT_FALSE(area_.IsBusy(node_));
  EXPECT_EQ(FlagResult::kCreated, area_.SetBusyFlag(node_, true));
  const std::string flag = temp_.Sub("fido/outbound/139c0001.bsy");
  ASSERT_TRUE(Exists(flag));
  EXPECT_EQ(OwnFlagContent(), ReadFile(flag));
  // The flag is ours and in use: never stale.
  EXPECT_EQ(0, area_.RemoveStaleBusyFlag(node_).pid);
  EXPECT_TRUE(Exists(flag));
  EXPECT_TRUE(area_.IsBusy(node_));
  EXPECT_EQ(FlagResult::kRemoved, area_.SetBusyFlag(node_, false));
  EXPECT_FALSE(Exists(flag));
  EXPECT_FALSE(area_.IsBusy(node_));
}

// Both flag names, BSY and CSY, count in any mix of letter case. Each flag is removed before the
// next is written, so each check stands alone.
TEST_F(BsoBusyTest, ForeignFlagsInEitherCaseCount) {
  const char* const flags[] = {"139C0001.BSY", "139c0001.bsy", "139C0001.CSY",
                               "139c0001.csy", "139c0001.Bsy"};
  for (const char* flag : flags) {
    const std::string path = temp_.Sub("fido/outbound/") + flag;
    WriteFile(path, "");
    EXPECT_TRUE(area_.IsBusy(node_)) << flag;
    ASSERT_EQ(0, std::remove(path.c_str())) << flag;
    EXPECT_FALSE(area_.IsBusy(node_)) << flag;
  }
}

// Erasing a path this object never created returns kBusy while the file exists, and the file is
// never removed.
TEST_F(BsoBusyTest, OnlyOurOwnFlagIsErased) {
  // A flag this object did not create stays, even when asked to erase it.
  const std::string flag = temp_.Sub("fido/outbound/139c0001.bsy");
  WriteFile(flag, "");
  EXPECT_EQ(FlagResult::kBusy, area_.SetBusyFlag(node_, false));
  EXPECT_TRUE(Exists(flag));
}

// PrepareAddress makes the point directory before the flag is created. The point's flag does not
// make its node busy, and removing the flag leaves the .pnt directory empty, not gone.
TEST_F(BsoBusyTest, PointDirectoryIsCreated) {
  const DomainAddress point = MakeDomainAddress(2, 5020, 1, 5);
  EXPECT_EQ(FlagResult::kCreated, area_.SetBusyFlag(point, true));
  EXPECT_TRUE(Exists(temp_.Sub("fido/outbound/139c0001.pnt/00000005.bsy")));
  EXPECT_TRUE(area_.IsBusy(point));
  EXPECT_FALSE(area_.IsBusy(node_));
  EXPECT_EQ(FlagResult::kRemoved, area_.SetBusyFlag(point, false));
  EXPECT_EQ(std::vector<std::string>{},
            ListDir(temp_.Sub("fido/outbound/139c0001.pnt")));
}

// Zone 1 is not the main zone, so its outbound.001 directory is made on demand.
TEST_F(BsoBusyTest, ZoneDirectoryIsCreated) {
  const DomainAddress other_zone = MakeDomainAddress(1, 5020, 1, 0);
  EXPECT_EQ(FlagResult::kCreated, area_.SetBusyFlag(other_zone, true));
  EXPECT_TRUE(Exists(temp_.Sub("fido/outbound.001/139c0001.bsy")));
}

// Create gives kFailed rather than kBusy because no flag file exists after the failed creation.
TEST_F(BsoBusyTest, FlagThatCannotBeWrittenFails) {
  // A file where the zone directory should be: nothing can be created.
  WriteFile(temp_.Sub("fido/outbound.001"), "not a directory");
  const DomainAddress other_zone = MakeDomainAddress(1, 5020, 1, 0);
  EXPECT_EQ(FlagResult::kFailed, area_.SetBusyFlag(other_zone, true));
  EXPECT_FALSE(area_.IsBusy(other_zone));
}

class BsoFlowTest : public ::testing::Test {
 protected:
  BsoFlowTest() : area_(temp_.Sub("fido")) {}

  std::string Out(const std::string& name) const {
    return temp_.Sub("fido/outbound/" + name);
  }

  ScopedTempDir temp_;
  BsoArea area_;
  DomainAddress node_ = MakeDomainAddress(2, 5020, 1, 0);
};

// Send marks become line prefixes: kill is ^, truncate is #, and none adds nothing. Each line ends
// in CR LF, and the crash entry goes to its own clo file.
TEST_F(BsoFlowTest, AppendCreatesThenAppends) {
  EXPECT_EQ(0, area_.AppendToFlow(node_, "/mail/a.mo0", Flavour::kNormal,
                                  kSendMarkKill));
  EXPECT_EQ(0, area_.AppendToFlow(node_, "/mail/b.mo0", Flavour::kNormal,
                                  kSendMarkTruncate));
  EXPECT_EQ(0, area_.AppendToFlow(node_, "/mail/c.mo0", Flavour::kNormal,
                                  kSendMarkNone));
  EXPECT_EQ(0, area_.AppendToFlow(node_, "/mail/d.mo0", Flavour::kCrash,
                                  kSendMarkKill));
  EXPECT_EQ("^/mail/a.mo0\r\n#/mail/b.mo0\r\n/mail/c.mo0\r\n",
            ReadFile(Out("139c0001.flo")));
  EXPECT_EQ("^/mail/d.mo0\r\n", ReadFile(Out("139c0001.clo")));
}

// Hold uses hlo, and the point directory is made first.
TEST_F(BsoFlowTest, AppendCreatesPointDirectory) {
  const DomainAddress point = MakeDomainAddress(2, 5020, 1, 5);
  EXPECT_EQ(0,
            area_.AppendToFlow(point, "/x.mo0", Flavour::kHold, kSendMarkKill));
  EXPECT_EQ("^/x.mo0\r\n", ReadFile(Out("139c0001.pnt/00000005.hlo")));
}

// AppendToFlow returns nonzero when the zone directory cannot be made.
TEST_F(BsoFlowTest, AppendFailureIsReported) {
  WriteFile(temp_.Sub("fido/outbound.001"), "not a directory");
  const DomainAddress other_zone = MakeDomainAddress(1, 5020, 1, 0);
  EXPECT_NE(0, area_.AppendToFlow(other_zone, "/x.mo0", Flavour::kNormal,
                                  kSendMarkKill));
}

// Lines starting with ~ and empty lines are skipped, an empty clo adds nothing, and a file with
// bare LF endings is read as well. Flavours come out as immediate, then normal, then hold. Size
// and Time come from the named file: a.mo0 gives 5 bytes and its set time, while names that are
// not found give -1.
TEST_F(BsoFlowTest, ReadFlowMarksOrderAndSkippedLines) {
  WriteFile(temp_.Sub("mail/a.mo0"), "12345");
  testing::SetFileTime(temp_.Sub("mail/a.mo0"), 2024, 1, 8, 10, 20, 30);
  WriteFile(Out("139c0001.flo"),
            "^" + temp_.Sub("mail/a.mo0") + "\r\n~sent.mo0\r\n\r\n#" +
                temp_.Sub("mail/missing.tu0") + "\r\nplain.txt\r\n");
  WriteFile(Out("139c0001.hlo"), "^hold.we0\r\n");
  WriteFile(Out("139c0001.ilo"), "immediate.fr0\n");
  WriteFile(Out("139c0001.clo"), "");
  FlowEntryList entries;
  area_.ReadFlow(node_, &entries);
  struct Expected {
    Flavour flavour;
    uint8_t mark;
    std::string name;
    int32_t size;
  };
  const std::vector<Expected> expected = {
      {Flavour::kImmediate, kSendMarkNone, "immediate.fr0", -1},
      {Flavour::kNormal, kSendMarkKill, temp_.Sub("mail/a.mo0"), 5},
      {Flavour::kNormal, kSendMarkTruncate, temp_.Sub("mail/missing.tu0"), -1},
      {Flavour::kNormal, kSendMarkNone, "plain.txt", -1},
      {Flavour::kHold, kSendMarkKill, "hold.we0", -1},
  };
  ASSERT_EQ(expected.size(), entries.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(expected[i].flavour, entries[i].Flavour) << i;
    EXPECT_EQ(expected[i].mark, entries[i].SendMark) << i;
    EXPECT_EQ(expected[i].name, entries[i].Name) << i;
    EXPECT_EQ(expected[i].size, entries[i].Size) << i;
  }
  // The packed time of the existing file decodes back to the time that was set on it.
  PackedTimeFields time = DecodePackedTime(entries[1].Time);
  EXPECT_EQ(2024, time.year);
  EXPECT_EQ(1, time.month);
  EXPECT_EQ(8, time.day);
  EXPECT_EQ(10, time.hour);
  EXPECT_EQ(20, time.minute);
  EXPECT_EQ(30, time.second);
  // The missing truncate file has no time either.
  EXPECT_EQ(-1, entries[2].Time);
}

// A foreign upper-case clo file is read, and its entry takes the crash flavour.
TEST_F(BsoFlowTest, ReadFlowOfForeignUpperCaseFile) {
  WriteFile(Out("139C0001.CLO"), "^x.mo0\r\n");
  FlowEntryList entries;
  area_.ReadFlow(node_, &entries);
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ(Flavour::kCrash, entries[0].Flavour);
}

// A read followed by a write drops the ~ lines and the empty lines, and keeps the rest in their
// order.
TEST_F(BsoFlowTest, WriteFlowDropsSkippedLinesAndKeepsEmptyFiles) {
  WriteFile(Out("139c0001.flo"),
            "~gone.mo0\r\n\r\n^keep.mo0\r\n#trunc.tu1\r\n");
  WriteFile(Out("139c0001.hlo"), "~only sent\r\n");
  FlowEntryList entries;
  area_.ReadFlow(node_, &entries);
  area_.WriteFlow(node_, entries);
  EXPECT_EQ("^keep.mo0\r\n#trunc.tu1\r\n", ReadFile(Out("139c0001.flo")));
  // An existing flow file that ends up empty stays, empty; no new flow
  // file appears for a flavour without lines.
  EXPECT_TRUE(Exists(Out("139c0001.hlo")));
  EXPECT_EQ("", ReadFile(Out("139c0001.hlo")));
  EXPECT_EQ((std::vector<std::string>{"139c0001.flo", "139c0001.hlo"}),
            ListDir(temp_.Sub("fido/outbound")));
}

// The rewrite goes to the existing upper-case file, so no lower-case twin appears and only the
// first entry is dropped.
TEST_F(BsoFlowTest, WriteFlowReplacesForeignUpperCaseFileInPlace) {
  WriteFile(Out("139C0001.FLO"), "^a.mo0\r\n^b.mo0\r\n");
  FlowEntryList entries;
  area_.ReadFlow(node_, &entries);
  ASSERT_EQ(2u, entries.size());
  entries.erase(entries.begin());
  area_.WriteFlow(node_, entries);
  EXPECT_EQ("^b.mo0\r\n", ReadFile(Out("139C0001.FLO")));
  EXPECT_EQ(std::vector<std::string>{"139C0001.FLO"},
            ListDir(temp_.Sub("fido/outbound")));
}

}  // namespace
}  // namespace bundor
