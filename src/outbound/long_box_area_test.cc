/*
 * Tests the box layouts through OutboundArea. Reading a long box outbound lists the plain files
 * lying in the address's flavour boxes, each with its flavour, a kill mark, its size and its time.
 * The box layouts are also checked at compile time and at run time to have no flow-file part and
 * none of the flag or flow-file capabilities.
 */
#include "outbound/long_box_area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <type_traits>

#include "outbound/flow_file_area.h"
#include "outbound/outbound_testing.h"
#include "outbound/tbox_area.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::Exists;
using testing::MakeDomainAddress;
using testing::ScopedTempDir;
using testing::WriteFile;

// The hidden file, the subdirectory and the box of another point are all left out, and the test
// expects the Crash box's file before the Hold box's.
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

// Busy flags and the writing of flow files belong to the flow-file layouts
// alone: a box outbound has no such operations, so no caller can ask one.
TEST(LongBoxAreaTest, BoxesHaveNoFlagsOrFlowFiles) {
  // These checks run at compile time, so a box area can never be handed to code that needs a
  // FlowFileArea.
  static_assert(!std::is_base_of<FlowFileArea, LongBoxArea>::value,
                "a long box outbound keeps no flags or flow files");
  static_assert(!std::is_base_of<FlowFileArea, TBoxArea>::value,
                "a T-Mail box outbound keeps no flags or flow files");
  ScopedTempDir temp;
  LongBoxArea long_boxes(temp.Sub("boxes"));
  TBoxArea tboxes(temp.Sub("tboxes"));
  // Both box layouts must give no FlowFiles and leave clear all four bits for busy flags and
  // flow-file writing.
  for (OutboundArea* area : {static_cast<OutboundArea*>(&long_boxes),
                             static_cast<OutboundArea*>(&tboxes)}) {
    EXPECT_EQ(nullptr, area->FlowFiles());
    EXPECT_EQ(0u,
              area->Capabilities() & (kCapBusyFlags | kCapFlowOnNewBundle |
                                      kCapRemoveFromFlow | kCapRewriteFlow));
  }
}

}  // namespace
}  // namespace bundor
