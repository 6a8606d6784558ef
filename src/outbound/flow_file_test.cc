/*
 * Checks the flow-file functions against real files in a temporary directory. The checks cover the
 * case-insensitive name lookup, the parsing of lines with their size and time lookup, the rewrite
 * of one flavour's entries with its failure behaviour, and appending. Each test builds its files
 * with WriteFile or MakeDirs and then compares the results or the directory listing.
 */
#include "outbound/flow_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/platform/platform.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::ListDir;
using testing::MakeDirs;
using testing::ReadFile;
using testing::ScopedTempDir;
using testing::WriteFile;

// Only the flavour, mark and name are set. Time and Size keep FlowEntry's defaults, which these
// tests never read.
FlowEntry MakeEntry(Flavour flavour, uint8_t mark, const std::string& name) {
  FlowEntry entry;
  entry.Flavour = flavour;
  entry.SendMark = mark;
  entry.Name = name;
  return entry;
}

TEST(ExistingNameTest, FindsTheNameInAnyCase) {
  ScopedTempDir temp;
  WriteFile(temp.Sub("139C0001.FLO"), "");
  EXPECT_EQ(temp.Sub("139C0001.FLO"), ExistingName(temp.Sub("139c0001.flo")));
  EXPECT_EQ(temp.Sub("139c0001.clo"), ExistingName(temp.Sub("139c0001.clo")));
  // A wildcard name skips the search and comes back unchanged.
  EXPECT_EQ(temp.Sub("*.FLO"), ExistingName(temp.Sub("*.FLO")));
}

TEST(ReadFlowFileTest, WildcardAndEmptyNamesCountAsAbsent) {
  ScopedTempDir temp;
  WriteFile(temp.Sub("real.mo0"), "abc");
  // The CRLF line ends are read as lines too, and the names come without the CR. A lone "^" gives
  // an empty name, which the file-name check rejects, so its Size stays -1. The wildcard entry is
  // not searched for, so its Size and Time stay -1.
  WriteFile(temp.Sub("a.flo"), "^" + temp.Sub("*.mo0") + "\r\n^\r\n#" +
                                   temp.Sub("real.mo0") + kLineEnd);
  FlowEntryList entries;
  ReadFlowFile(temp.Sub("a.flo"), Flavour::kDirect, &entries);
  ASSERT_EQ(3u, entries.size());
  EXPECT_EQ(temp.Sub("*.mo0"), entries[0].Name);
  EXPECT_EQ(-1, entries[0].Size);
  EXPECT_EQ(-1, entries[0].Time);
  EXPECT_EQ("", entries[1].Name);
  EXPECT_EQ(-1, entries[1].Size);
  EXPECT_EQ(3, entries[2].Size);
  EXPECT_EQ(Flavour::kDirect, entries[2].Flavour);
}

TEST(ReadFlowFileTest, MissingFileAddsNothing) {
  ScopedTempDir temp;
  FlowEntryList entries;
  ReadFlowFile(temp.Sub("none.flo"), Flavour::kNormal, &entries);
  EXPECT_TRUE(entries.empty());
}

TEST(RewriteFlowFileTest, WritesOnlyTheFlavourAndCreatesNoEmptyFile) {
  ScopedTempDir temp;
  const FlowEntryList entries = {
      MakeEntry(Flavour::kNormal, kSendMarkKill, "/a.mo0"),
      MakeEntry(Flavour::kHold, kSendMarkNone, "/b.txt"),
      MakeEntry(Flavour::kNormal, kSendMarkTruncate, "/c.tu0")};
  bool owner_kept = false;
  EXPECT_EQ(0, RewriteFlowFile(temp.Sub("x.flo"), entries, Flavour::kNormal,
                               &owner_kept));
  // Stays true because no old file exists whose ownership would have to be copied.
  EXPECT_TRUE(owner_kept);
  // No crash entries exist and x.clo is missing, so nothing is created and 0 is returned. The
  // listing then shows neither x.clo nor a leftover temporary file.
  EXPECT_EQ(0, RewriteFlowFile(temp.Sub("x.clo"), entries, Flavour::kCrash,
                               &owner_kept));
  EXPECT_EQ(WithLineEnds("^/a.mo0\n#/c.tu0\n"), ReadFile(temp.Sub("x.flo")));
  EXPECT_EQ(std::vector<std::string>{"x.flo"}, ListDir(temp.path()));
}

TEST(RewriteFlowFileTest, FlowFileThatCannotBeReplacedStays) {
  ScopedTempDir temp;
  // A directory stands where the flow file should be. The rewrite fails, and the temporary copy
  // written beside it is removed again, so only the directory is listed.
  MakeDirs(temp.Sub("out/139c0001.flo"));
  const FlowEntryList entries = {
      MakeEntry(Flavour::kNormal, kSendMarkKill, "/a.mo0")};
  bool owner_kept = false;
  EXPECT_NE(0, RewriteFlowFile(temp.Sub("out/139c0001.flo"), entries,
                               Flavour::kNormal, &owner_kept));
  EXPECT_EQ(std::vector<std::string>{"139c0001.flo"}, ListDir(temp.Sub("out")));
}

TEST(AppendFlowLineTest, DirectoryInTheWayIsAnError) {
  ScopedTempDir temp;
  MakeDirs(temp.Sub("139c0001.flo"));
  // A directory cannot be opened for appending, and a file of that name cannot be created, so the
  // error is returned.
  EXPECT_NE(0, AppendFlowLine(temp.Sub("139c0001.flo"), kSendMarkKill, "x"));
}

TEST(AppendFlowLineTest, LongPathIsWrittenWhole) {
  ScopedTempDir temp;
  // The name is 214 characters: the slash, 200 "d", and "/b09d72d7.mo0". The new file holds
  // exactly this line and its line end.
  const std::string file = "/" + std::string(200, 'd') + "/b09d72d7.mo0";
  EXPECT_EQ(0, AppendFlowLine(temp.Sub("a.flo"), kSendMarkNone, file));
  EXPECT_EQ(file + kLineEnd, ReadFile(temp.Sub("a.flo")));
}

}  // namespace
}  // namespace bundor
