/*
 * Exercises the shared outbound code on temporary directories through the BSO, LBSO and T-Mail box
 * objects. It covers the name helpers, the purge of sent day bundles, removal from flow files, the
 * bundle-name search and the notices of failed flow rewrites. Most bundle-name tests use the
 * BsoBundleNameTest fixture: its Find runs the search on request_ into name_, Out builds a path in
 * the outbound, and WriteBundle writes a bundle there. The LBSO and T-Mail tests build their own
 * request under a clock fixed on a Monday, so their day bundles end in "mo".
 */
#include "outbound/outbound_area.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "outbound/bso_area.h"
#include "outbound/lbso_area.h"
#include "outbound/outbound_testing.h"
#include "outbound/tbox_area.h"
#include "support/clock.h"
#include "support/numbers.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::Exists;
using testing::FileHolder;
using testing::ListDir;
using testing::MakeDomainAddress;
using testing::ReadFile;
using testing::ScopedMonday;
using testing::ScopedTempDir;
using testing::SetFileTime;
using testing::WriteFile;

// Only the low 16 bits count, and only the lowest `digits` base-32 digits are written. 5020 =
// 4·1024 + 28·32 + 28 gives "4SS", and 1024 with two digits wraps to "00". -1 becomes 65535: its
// low 15 bits give "VVV" and its sixteenth bit gives the leading "1" of "1VVV".
TEST(OutboundHelpersTest, Base32) {
  const struct {
    int value;
    int digits;
    const char* text;
  } cases[] = {
      {2, 2, "02"},    {5020, 3, "4SS"}, {1, 3, "001"},   {31, 2, "0V"},
      {32, 2, "10"},   {1024, 2, "00"},  {1025, 2, "01"}, {-1, 3, "VVV"},
      {-1, 4, "1VVV"}, {0, 1, "0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.text, Base32(c.value, c.digits)) << c.value << "/" << c.digits;
  }
}

// Not set falls back to the Normal letter and word, so a request without a flavour is named like a
// Normal one.
TEST(OutboundHelpersTest, FlavourLettersAndWords) {
  const struct {
    Flavour flavour;
    const char* letter;
    const char* word;
  } cases[] = {
      {Flavour::kImmediate, "I", "Immediate"},
      {Flavour::kCrash, "C", "Crash"},
      {Flavour::kDirect, "D", "Direct"},
      {Flavour::kNormal, "F", "Normal"},
      {Flavour::kHold, "H", "Hold"},
      {Flavour::kNotSet, "F", "Normal"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(c.letter, FlavourLetter(c.flavour)) << c.word;
    EXPECT_STREQ(c.word, FlavourWord(c.flavour)) << c.word;
  }
}

// Each pass sets the test clock on the next day of one week, with its last argument the weekday
// counted from Sunday as 0, so the codes come out in the array's order.
TEST(OutboundHelpersTest, DaySuffix) {
  const char* const codes[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
  for (int day = 0; day < 7; ++day) {
    // 7 January 2024 was a Sunday.
    testing::ScopedTestClock clock(2024, 1, 7 + day, day);
    EXPECT_EQ(codes[day], DaySuffix()) << day;
  }
}

// An empty domain name becomes "fidonet". Every part, negative ones included, is written in signed
// decimal in the order domain, zone, net, node, point.
TEST(OutboundHelpersTest, DecimalAddressName) {
  EXPECT_EQ("fidonet.2.5020.1.0",
            DecimalAddressName(MakeDomainAddress(2, 5020, 1, 0)));
  EXPECT_EQ("Net.-2.-1.-3.-4", DecimalAddressName(MakeDomainAddress(
                                   -2, -1, -3, -4, "", 2, "Net")));
}

// Fixture with a BSO area on the temp directory. Entry points at files in the temp root, so the
// purge acts on those files directly.
class PurgeTest : public ::testing::Test {
 protected:
  PurgeTest() : area_(temp_.Sub("fido")) {}

  FlowEntry Entry(Flavour flavour, const std::string& name) {
    FlowEntry entry;
    entry.Flavour = flavour;
    entry.Name = temp_.Sub(name);
    entry.Size = static_cast<int32_t>(ReadFile(entry.Name).size());
    // An absent file gets size -1, as FlowEntry marks it; the purge keeps such an entry, as
    // gone.mo0 shows below.
    if (!Exists(entry.Name)) entry.Size = -1;
    return entry;
  }

  ScopedTempDir temp_;
  BsoArea area_;
};

// Only empty day bundles of the requested flavour go. a.mo0 and e.we2 are erased along with their
// entries. b.mo0 (has data), c.pkt (no day extension), d.tu1 (Crash) and gone.mo0 (absent) all
// stay.
TEST_F(PurgeTest, ErasesEmptyDayBundlesOfTheFlavour) {
  WriteFile(temp_.Sub("a.mo0"), "");
  WriteFile(temp_.Sub("b.mo0"), "data");
  WriteFile(temp_.Sub("c.pkt"), "");
  WriteFile(temp_.Sub("d.tu1"), "");
  WriteFile(temp_.Sub("e.we2"), "");
  FlowEntryList entries = {
      Entry(Flavour::kNormal, "a.mo0"), Entry(Flavour::kNormal, "b.mo0"),
      Entry(Flavour::kNormal, "c.pkt"), Entry(Flavour::kCrash, "d.tu1"),
      Entry(Flavour::kNormal, "e.we2"), Entry(Flavour::kNormal, "gone.mo0")};
  EXPECT_TRUE(area_.PurgeSentBundles(&entries, Flavour::kNormal));
  std::vector<std::string> names;
  for (const FlowEntry& entry : entries) names.push_back(entry.Name);
  EXPECT_EQ(
      (std::vector<std::string>{temp_.Sub("b.mo0"), temp_.Sub("c.pkt"),
                                temp_.Sub("d.tu1"), temp_.Sub("gone.mo0")}),
      names);
  EXPECT_FALSE(Exists(temp_.Sub("a.mo0")));
  EXPECT_FALSE(Exists(temp_.Sub("e.we2")));
  EXPECT_TRUE(Exists(temp_.Sub("d.tu1")));
  // A second pass over the same list finds nothing more to remove and returns false.
  EXPECT_FALSE(area_.PurgeSentBundles(&entries, Flavour::kNormal));
  // "Not set" takes every flavour.
  EXPECT_TRUE(area_.PurgeSentBundles(&entries, Flavour::kNotSet));
  // With every flavour taken, the empty Crash bundle d.tu1 is erased too, leaving three of the six
  // entries.
  EXPECT_FALSE(Exists(temp_.Sub("d.tu1")));
  EXPECT_EQ(3u, entries.size());
}

// Node 2:5020/1 has two flow files, and both lose their entry for the bundle. This happens
// although the path is given through "../" and the .hlo lists it in upper case, so the match is
// not made on the bare text. Other lines stay, and a flow file left with no lines remains as an
// empty file.
TEST(RemoveFromFlowTest, RemovesTheFileFromEveryFlowFile) {
  ScopedTempDir temp;
  BsoArea area(temp.Sub("fido"));
  const DomainAddress node = MakeDomainAddress(2, 5020, 1, 0);
  const std::string bundle = temp.Sub("fido/outbound/b09d72d7.mo0");
  WriteFile(temp.Sub("fido/outbound/139c0001.flo"),
            "^" + bundle + "\r\n^/x/keep.mo0\r\n");
  WriteFile(temp.Sub("fido/outbound/139c0001.hlo"),
            "#" + temp.Sub("fido/outbound/B09D72D7.MO0") + "\r\n");
  area.RemoveFromFlow(node, temp.Sub("fido/outbound/../outbound/b09d72d7.mo0"));
  EXPECT_EQ("^/x/keep.mo0\r\n",
            ReadFile(temp.Sub("fido/outbound/139c0001.flo")));
  EXPECT_EQ("", ReadFile(temp.Sub("fido/outbound/139c0001.hlo")));
}

// A box layout has no flow files, so the call leaves the file in the box where it lies.
TEST(RemoveFromFlowTest, BoxesHaveNoFlowFiles) {
  ScopedTempDir temp;
  TBoxArea area(temp.Sub("t"));
  WriteFile(temp.Sub("t/024SS001.00/a.mo0"), "x");
  area.RemoveFromFlow(MakeDomainAddress(2, 5020, 1, 0),
                      temp.Sub("t/024SS001.00/a.mo0"));
  EXPECT_TRUE(Exists(temp.Sub("t/024SS001.00/a.mo0")));
}

class FindBundleNameTest : public testing::BsoBundleNameTest {};

// With no files at all, the search picks counter 0 of today's day code and reports a new bundle.
// It only chooses the name, so the outbound directory stays missing or empty.
TEST_F(FindBundleNameTest, FirstCrcBundle) {
  ASSERT_TRUE(Find());
  EXPECT_EQ(Out("B09D72D7.MO0"), name_);
  EXPECT_TRUE(request_.IsNewBundle);
  // The archiver makes the bundle; the search creates nothing.
  EXPECT_TRUE(!Exists(temp_.Sub("fido/outbound")) ||
              ListDir(temp_.Sub("fido/outbound")).empty());
}

// A time-format name is eight hex digits taken from the clock, followed by today's day code: FR
// here, for the Friday set on the clock.
TEST_F(FindBundleNameTest, TimeFormat) {
  // 03:10:58 on Friday, 8 September 2000.
  testing::ScopedTestClock friday(2000, 9, 8, 5, 3, 10, 58);
  request_.NameFormat = NameFormat::kTime;
  ASSERT_TRUE(Find());
  EXPECT_EQ(Out("39b858c2.FR0"), name_);
}

// The flow file 139c0002.flo lists a bundle of today that holds data. The search returns it as it
// is, marks it not new and leaves the flow file unchanged.
TEST_F(FindBundleNameTest, TodaysListedBundleIsKept) {
  WriteBundle("b09d72d7.mo0", 100);
  WriteFile(Out("139c0002.flo"), "^" + Out("b09d72d7.mo0") + "\r\n");
  ASSERT_TRUE(Find());
  EXPECT_EQ(Out("b09d72d7.mo0"), name_);
  EXPECT_FALSE(request_.IsNewBundle);
  EXPECT_EQ("^" + Out("b09d72d7.mo0") + "\r\n", ReadFile(Out("139c0002.flo")));
}

// A file of today that the destination's flow files do not list may be
// another node's bundle of the same name (time names of two runs in one
// second), or one whose run never listed it: it is not added to.
TEST_F(FindBundleNameTest, TodaysUnlistedFileIsNotAddedTo) {
  // The only listing is in 139c0003.flo, whose node part is 3 rather than the 2 of the
  // destination's flow files. The file is therefore skipped and the next counter is chosen.
  WriteBundle("b09d72d7.mo0", 100);
  WriteFile(Out("139c0003.flo"), "^" + Out("b09d72d7.mo0") + "\r\n");
  ASSERT_TRUE(Find());
  EXPECT_EQ(Out("B09D72D7.MO1"), name_);
  EXPECT_TRUE(request_.IsNewBundle);
  // Not even looked at for a lock: it is not this destination's.
  FileHolder other(Out("b09d72d7.mo0"));
  ASSERT_TRUE(other.holding());
  ASSERT_TRUE(Find());
  EXPECT_EQ(Out("B09D72D7.MO1"), name_);
}

// A bundle listed only in the Hold flow file is not reused for the Normal request. With the
// flavour not set, every flow file counts and the same bundle is taken.
TEST_F(FindBundleNameTest, BundleOfAnotherFlavourIsNotListedForThisOne) {
  WriteBundle("b09d72d7.mo0", 100);
  WriteFile(Out("139c0002.hlo"), "^" + Out("b09d72d7.mo0") + "\r\n");
  ASSERT_TRUE(Find());
  EXPECT_TRUE(request_.IsNewBundle);
  request_.Flavour = Flavour::kNotSet;
  ASSERT_TRUE(Find());
  EXPECT_EQ(Out("b09d72d7.mo0"), name_);
  EXPECT_FALSE(request_.IsNewBundle);
}

// mo0 and mo1 are of today and listed. mo2 gets the same extra argument as the files in
// BundleOfLastWeekIsNotAppendedTo, so it is not taken. The last listed bundle of today, mo1, wins
// over mo0.
TEST_F(FindBundleNameTest, LastListedBundleOfTodayWins) {
  WriteBundle("b09d72d7.mo0", 100);
  WriteBundle("b09d72d7.mo1", 100);
  WriteBundle("b09d72d7.mo2", 100, 1);
  WriteFile(Out("139c0002.flo"),
            "^" + Out("b09d72d7.mo0") + "\r\n^" + Out("b09d72d7.mo1") +
                "\r\n^" + Out("b09d72d7.mo2") + "\r\n/x/file.txt\r\n");
  ASSERT_TRUE(Find());
  EXPECT_EQ(Out("b09d72d7.mo1"), name_);
  EXPECT_FALSE(request_.IsNewBundle);
}

// An empty listed bundle counts as sent and is erased, so the search moves on to counter 1. The
// rewrite drops its "^" line and the "~" line, and keeps the "#" line of the plain file.
TEST_F(FindBundleNameTest, SentBundleIsPurgedAndFlowRewritten) {
  WriteBundle("b09d72d7.mo0", 0);
  WriteFile(Out("139c0002.flo"), "^" + Out("b09d72d7.mo0") + "\r\n~" +
                                     Out("old.mo0") + "\r\n#/x/file.txt\r\n");
  ASSERT_TRUE(Find());
  EXPECT_EQ(Out("b09d72d7.mo1"), name_);
  EXPECT_TRUE(request_.IsNewBundle);
  EXPECT_FALSE(Exists(Out("b09d72d7.mo0")));
  EXPECT_EQ("#/x/file.txt\r\n", ReadFile(Out("139c0002.flo")));
}

// When nothing is purged the flow file is not rewritten. Its "~" line, which a rewrite would drop,
// therefore stays byte for byte.
TEST_F(FindBundleNameTest, NothingPurgedLeavesFlowFileAlone) {
  WriteBundle("b09d72d7.mo0", 100);
  const std::string flow = "^" + Out("b09d72d7.mo0") + "\r\n~sent\r\n";
  WriteFile(Out("139c0002.flo"), flow);
  ASSERT_TRUE(Find());
  EXPECT_EQ(flow, ReadFile(Out("139c0002.flo")));
}

// The search fails while another handle holds the listed bundle. With CreateUniqueIfLocked it
// takes the next counter instead and leaves the held file in place.
TEST_F(FindBundleNameTest, LockedBundle) {
  WriteBundle("b09d72d7.mo0", 100);
  WriteFile(Out("139c0002.flo"), "^" + Out("b09d72d7.mo0") + "\r\n");
  FileHolder mailer(Out("b09d72d7.mo0"));
  ASSERT_TRUE(mailer.holding());
  EXPECT_FALSE(Find());
  request_.CreateUniqueIfLocked = true;
  ASSERT_TRUE(Find());
  EXPECT_EQ(Out("b09d72d7.mo1"), name_);
  EXPECT_TRUE(request_.IsNewBundle);
  EXPECT_TRUE(Exists(Out("b09d72d7.mo0")));
}

// The limit is reached at equality. One byte under 512 KiB keeps mo0, exactly 512 KiB moves to
// mo1, and a limit of 0 means no limit, so mo0 is taken again.
TEST_F(FindBundleNameTest, SizeLimit) {
  request_.SizeLimit = 512 * 1024;
  WriteFile(Out("139c0002.flo"), "^" + Out("b09d72d7.mo0") + "\r\n");
  WriteBundle("b09d72d7.mo0", 512 * 1024 - 1);
  ASSERT_TRUE(Find());
  EXPECT_EQ(Out("b09d72d7.mo0"), name_);
  WriteBundle("b09d72d7.mo0", 512 * 1024);
  ASSERT_TRUE(Find());
  EXPECT_EQ(Out("b09d72d7.mo1"), name_);
  request_.SizeLimit = 0;
  ASSERT_TRUE(Find());
  EXPECT_EQ(Out("b09d72d7.mo0"), name_);
}

// mo0 and mo1 carry today's day code but are not of today. Even the listed mo0 is left in place,
// and the first unused counter, 2, is chosen.
TEST_F(FindBundleNameTest, BundleOfLastWeekIsNotAppendedTo) {
  WriteBundle("b09d72d7.mo0", 100, 1);
  WriteBundle("b09d72d7.mo1", 100, 1);
  WriteFile(Out("139c0002.flo"), "^" + Out("b09d72d7.mo0") + "\r\n");
  ASSERT_TRUE(Find());
  EXPECT_EQ(Out("B09D72D7.MO2"), name_);
  EXPECT_TRUE(request_.IsNewBundle);
  EXPECT_TRUE(Exists(Out("b09d72d7.mo0")));
}

// Old files take every counter, 0 to 9 and a to z, 36 in all, so the plain search fails. With
// CreateUniqueIfExhausted the name becomes eight lowercase hex digits of a Unix time plus ".MO0".
// The test accepts any second from local noon of today to 59 seconds later.
TEST_F(FindBundleNameTest, ExhaustedCounter) {
  const std::string counters = "0123456789abcdefghijklmnopqrstuvwxyz";
  for (char c : counters) WriteBundle(std::string("b09d72d7.mo") + c, 10, 1);
  EXPECT_FALSE(Find());

  request_.CreateUniqueIfExhausted = true;
  LocalDate date = CurrentDate();
  LocalTime noon;
  noon.hour = 12;
  const uint32_t earliest = LocalUnixTime(date, noon);
  ASSERT_TRUE(Find());
  EXPECT_TRUE(request_.IsNewBundle);
  const std::string prefix = Out("");
  // The name is the prefix plus 8 hex digits plus the 4 characters ".MO0".
  ASSERT_EQ(prefix.size() + 12, name_.size()) << name_;
  EXPECT_EQ(prefix, name_.substr(0, prefix.size()));
  EXPECT_EQ(".MO0", name_.substr(prefix.size() + 8));
  const std::string body = name_.substr(prefix.size(), 8);
  bool in_range = false;
  for (uint32_t t = earliest; t < earliest + 60; ++t) {
    in_range = in_range || body == HexLongLower(t);
  }
  EXPECT_TRUE(in_range) << body;
}

// A listed name whose file is absent does not count as a bundle. The search therefore starts again
// at counter 0 rather than after 3.
TEST_F(FindBundleNameTest, BundleListedButGoneStartsAnew) {
  WriteFile(Out("139c0002.flo"), "^" + Out("b09d72d7.mo3") + "\r\n");
  ASSERT_TRUE(Find());
  EXPECT_EQ(Out("B09D72D7.MO0"), name_);
  EXPECT_TRUE(request_.IsNewBundle);
}

// In LBSO the bundles lie in the root itself, and the list file is named from DecimalAddressName
// and FlavourWord. The listed bundle is empty and dated on the fixed Monday, so it counts as sent:
// it is erased, the list is emptied and counter 1 is chosen.
TEST(FindBundleNameLbsoTest, BundlesLieInTheRoot) {
  ScopedMonday clock;
  ScopedTempDir temp;
  LbsoArea area(temp.Sub("lbso"));
  BundleRequest request;
  request.Own = MakeDomainAddress(2, 5020, 1, 0);
  request.Destination = MakeDomainAddress(2, 5020, 2, 0);
  request.Flavour = Flavour::kCrash;
  const std::string bundle = temp.Sub("lbso/b09d72d7.mo0");
  WriteFile(bundle, "");
  SetFileTime(bundle, 2024, 1, 8);
  WriteFile(temp.Sub("lbso/fidonet.2.5020.2.0.Crash.List"),
            "^" + bundle + "\r\n");
  std::string name;
  ASSERT_TRUE(area.FindBundleName(&request, &name));
  EXPECT_EQ(temp.Sub("lbso/b09d72d7.mo1"), name);
  EXPECT_FALSE(Exists(bundle));
  EXPECT_EQ("", ReadFile(temp.Sub("lbso/fidonet.2.5020.2.0.Crash.List")));
}

// Fixture for a TBoxArea. The box of 2:5020/2 is 024SS002.00: the zone in two base-32 digits, then
// net and node in three each, matching the Base32 cases 2 → "02" and 5020 → "4SS".
class FindBundleNameTBoxTest : public ::testing::Test {
 protected:
  FindBundleNameTBoxTest() : area_(temp_.Sub("tboxes")) {
    request_.Own = MakeDomainAddress(2, 5020, 1, 0);
    request_.Destination = MakeDomainAddress(2, 5020, 2, 0);
    request_.Flavour = Flavour::kCrash;
  }
  std::string Box(const std::string& name) const {
    return temp_.Sub("tboxes/024SS002.00/" + name);
  }

  ScopedMonday clock_;
  ScopedTempDir temp_;
  TBoxArea area_;
  BundleRequest request_;
  std::string name_;
};

// Immediate, Crash and Direct bundles lie in the Normal box and are listed
// with its flavour: today's bundle there is theirs, in every name format.
TEST_F(FindBundleNameTBoxTest, CrashFindsTodaysBundleInTheNormalBox) {
  // Immediate, Crash and Direct requests are all sent to the Normal box, and both name formats
  // must find the same existing file there. The search therefore reuses a box bundle whatever name
  // it would otherwise make.
  for (NameFormat format : {NameFormat::kCrc, NameFormat::kTime}) {
    WriteFile(Box("b09d72d7.mo0"), "bundle");
    SetFileTime(Box("b09d72d7.mo0"), 2024, 1, 8);
    request_.NameFormat = format;
    for (Flavour flavour :
         {Flavour::kImmediate, Flavour::kCrash, Flavour::kDirect}) {
      request_.Flavour = flavour;
      ASSERT_TRUE(area_.FindBundleName(&request_, &name_));
      EXPECT_EQ(Box("b09d72d7.mo0"), name_);
      EXPECT_FALSE(request_.IsNewBundle);
    }
  }
}

// The Hold box is the Hold flavour's own: a Crash packet never goes there.
TEST_F(FindBundleNameTBoxTest, CrashNeverTakesTheHoldBoxsBundle) {
  // The Hold box carries an H suffix. Its bundle is ignored and a new name is made in the Normal
  // box instead.
  WriteFile(temp_.Sub("tboxes/024SS002.00H/b09d72d7.mo0"), "bundle");
  SetFileTime(temp_.Sub("tboxes/024SS002.00H/b09d72d7.mo0"), 2024, 1, 8);
  ASSERT_TRUE(area_.FindBundleName(&request_, &name_));
  EXPECT_EQ(Box("B09D72D7.MO0"), name_);
  EXPECT_TRUE(request_.IsNewBundle);
}

// With no flow files, an empty day bundle of today in the box counts as sent and is erased at
// once; the next counter is chosen.
TEST_F(FindBundleNameTBoxTest, SentBundleIsErasedWithoutFlowFiles) {
  WriteFile(Box("b09d72d7.mo0"), "");
  SetFileTime(Box("b09d72d7.mo0"), 2024, 1, 8);
  request_.Flavour = Flavour::kNormal;
  ASSERT_TRUE(area_.FindBundleName(&request_, &name_));
  EXPECT_EQ(Box("b09d72d7.mo1"), name_);
  EXPECT_FALSE(Exists(Box("b09d72d7.mo0")));
}

// A flow file that cannot be rewritten (a directory stands under its name)
// stays as it was, and the failure comes back as a notice for the log, for
// both layouts that rewrite flow files.
TEST(OutboundNoticesTest, FailedFlowRewriteIsNoticedOnce) {
  ScopedTempDir temp;
  const DomainAddress address = MakeDomainAddress(2, 5020, 1, 0);
  BsoArea bso(temp.Sub("bso"));
  LbsoArea lbso(temp.Sub("lbso"));
  const struct {
    FlowFileArea* area;
    std::string flow;
  } cases[] = {{&bso, bso.FlowFileName(address, Flavour::kNormal)},
               {&lbso, lbso.FlowFileName(address, Flavour::kNormal)}};
  FlowEntry entry;
  entry.SendMark = kSendMarkKill;
  entry.Name = temp.Sub("a.mo0");
  for (const auto& c : cases) {
    // A directory standing under the flow file's name makes the rewrite fail. TakeNotices empties
    // the queue, so a second call returns nothing.
    testing::MakeDirs(c.flow);
    c.area->WriteFlow(address, FlowEntryList{entry});
    EXPECT_EQ(std::vector<std::string>{"Unable to rewrite " + c.flow +
                                       "; it is left as it was"},
              c.area->TakeNotices())
        << c.flow;
    EXPECT_TRUE(c.area->TakeNotices().empty()) << c.flow;
    // The directory is neither replaced nor filled.
    EXPECT_TRUE(ListDir(c.flow).empty()) << c.flow;
  }
}

// Only the start of the text after the last dot counts. A two-letter extension such as TH is
// enough, and longer ones such as FRI or MOTOR match by their first two letters. A day code in an
// earlier extension, as in x.mo0.pkt, does not count.
TEST(OutboundHelpersTest, DayBundleNamesInAnyCase) {
  struct Case {
    const char* name;
    bool bundle;
  } cases[] = {
      {"0000abcd.MO0", true},  {"0000abcd.mo9", true},
      {"0000abcd.SUx", true},  {"0000abcd.FRI", true},
      {"0000abcd.TH", true},   {"0000abcd.tu0", true},
      {"0000abcd.We5", true},  {"0000abcd.sA1", true},
      {"a.b.mo0", true},       {"0000abcd.MOTOR", true},
      {"0000abcd.pkt", false}, {"0000abcd.bad", false},
      {"0000abcd", false},     {"mo0", false},
      {"0000abcd.M", false},   {"0000abcd.", false},
      {"mo.txt", false},       {"0000abcd.xmo", false},
      {"0000abcd.OM0", false}, {"x.mo0.pkt", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsDayBundleName(c.name), c.bundle) << c.name;
  }
}

}  // namespace
}  // namespace bundor
