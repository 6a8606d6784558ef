/*
 * Checks which flavours have T-Mail boxes, how ReadFlow turns the files in the boxes into flow
 * entries, and that EnsureDirectory creates a single box.
 */
#include "outbound/tbox_area.h"

#include <gtest/gtest.h>

#include <string>

#include "outbound/outbound_testing.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::Exists;
using testing::MakeDomainAddress;
using testing::ScopedTempDir;
using testing::WriteFile;

TEST(TBoxNamingTest, OnlyNormalAndHoldHaveBoxes) {
  ScopedTempDir temp;
  TBoxArea area(temp.Sub("t"));
  EXPECT_FALSE(area.HasBox(Flavour::kImmediate));
  EXPECT_FALSE(area.HasBox(Flavour::kCrash));
  EXPECT_FALSE(area.HasBox(Flavour::kDirect));
  EXPECT_TRUE(area.HasBox(Flavour::kNormal));
  EXPECT_TRUE(area.HasBox(Flavour::kHold));
}

TEST(TBoxAreaTest, ReadFlowVisitsNormalAndHoldBoxes) {
  ScopedTempDir temp;
  TBoxArea area(temp.Sub("t"));
  const DomainAddress node = MakeDomainAddress(2, 5020, 1, 0);
  WriteFile(temp.Sub("t/024SS001.00H/h.mo0"), "hh");
  WriteFile(temp.Sub("t/024SS001.00/n.mo0"), "n");
  FlowEntryList entries;
  // The Normal box is read before the Hold box. Each file becomes an entry with its byte size ("n"
  // has 1) and kSendMarkKill.
  area.ReadFlow(node, &entries);
  ASSERT_EQ(2u, entries.size());
  EXPECT_EQ(Flavour::kNormal, entries[0].Flavour);
  EXPECT_EQ(temp.Sub("t/024SS001.00/n.mo0"), entries[0].Name);
  EXPECT_EQ(1, entries[0].Size);
  EXPECT_EQ(Flavour::kHold, entries[1].Flavour);
  EXPECT_EQ(temp.Sub("t/024SS001.00H/h.mo0"), entries[1].Name);
  EXPECT_EQ(kSendMarkKill, entries[1].SendMark);
}

TEST(TBoxAreaTest, EnsureDirectoryCreatesTheBox) {
  ScopedTempDir temp;
  TBoxArea area(temp.Sub("t"));
  // Only the Hold box is made; the Normal box of the same address stays absent.
  area.EnsureDirectory(MakeDomainAddress(2, 5020, 1, 0), Flavour::kHold);
  EXPECT_TRUE(Exists(temp.Sub("t/024SS001.00H")));
  EXPECT_FALSE(Exists(temp.Sub("t/024SS001.00")));
}

}  // namespace
}  // namespace bundor
