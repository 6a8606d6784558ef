/*
 * Checks the layout table against OutboundMode. Each value from 0 to kModeCount−1 must have one
 * row with a distinct name and root keyword, the first value past them must have none, and each
 * row's make must build an area on a fresh temporary root. The tests also check that ParseModeName
 * rejects anything but exact names and that the unsupported-mode line carries the mode and the
 * build tag.
 */
#include "outbound/outbound_layout.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "outbound/outbound_area.h"
#include "support/platform/platform.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::Exists;
using testing::ScopedTempDir;

TEST(OutboundLayoutTest, EveryModeHasOneRowWithItsOwnNames) {
  std::set<std::string> names;
  std::set<std::string> keywords;
  for (int i = 0; i < kModeCount; ++i) {
    const auto mode = static_cast<OutboundMode>(i);
    const OutboundLayout* layout = FindLayout(mode);
    ASSERT_NE(nullptr, layout) << i;
    EXPECT_EQ(mode, layout->mode);
    EXPECT_TRUE(names.insert(layout->name).second) << layout->name;
    EXPECT_TRUE(keywords.insert(layout->root_keyword).second)
        << layout->root_keyword;
  }
  EXPECT_EQ(nullptr, FindLayout(static_cast<OutboundMode>(kModeCount)));
}

// 0x37 is busy flags, flow on new bundle, remove from flow, bundle names and rewrite flow together
// (1+2+4+0x10+0x20). 0x10 is bundle names alone, so the box layouts keep no busy flags.
TEST(OutboundLayoutTest, ModeNamesAndRootKeywords) {
  const struct {
    OutboundMode mode;
    const char* name;
    const char* root_keyword;
    uint32_t capabilities;
  } cases[] = {
      {OutboundMode::kBso, "BSO", "BSOROOT", 0x37},
      {OutboundMode::kLbso, "LBSO", "LBSOROOT", 0x37},
      {OutboundMode::kLbox, "LBOX", "LONGBOXES", 0x10},
      {OutboundMode::kTbox, "TBOX", "TBOXES", 0x10},
      {OutboundMode::kTlbox, "TLBOX", "TLBOXES", 0x10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.name, ModeName(c.mode));
    EXPECT_STREQ(c.root_keyword, FindLayout(c.mode)->root_keyword);
    OutboundMode parsed = OutboundMode::kBso;
    ASSERT_TRUE(ParseModeName(c.name, &parsed));
    EXPECT_EQ(c.mode, parsed);
    // The object of the row is built on the root, which it creates.
    ScopedTempDir temp;
    auto area = FindLayout(c.mode)->make(temp.Sub("out/root/"));
    ASSERT_NE(nullptr, area);
    // The root is given with a trailing slash and comes back without it.
    EXPECT_EQ(temp.Sub("out/root"), area->Root());
    EXPECT_TRUE(Exists(temp.Sub("out/root")));
    EXPECT_EQ(c.capabilities, area->Capabilities());
    // Exactly the layouts that keep busy flags have flow files.
    EXPECT_EQ((c.capabilities & kCapBusyFlags) != 0,
              area->FlowFiles() != nullptr);
  }
}

TEST(OutboundLayoutTest, ParseModeNameTakesOnlyExactUpperCaseNames) {
  for (const char* name : {"", "bso", "BSO ", "BS", "BSOROOT", "TLBOXES"}) {
    // The mode starts at a value that none of the inputs names, so a write on failure would show.
    OutboundMode mode = OutboundMode::kTlbox;
    EXPECT_FALSE(ParseModeName(name, &mode)) << name;
    EXPECT_EQ(OutboundMode::kTlbox, mode) << name;
  }
}

TEST(OutboundLayoutTest, UnsupportedModeLineNamesModeAndBuild) {
  EXPECT_EQ(WithLineEnds("LBOX is not supported in Bundor/DOS\n"),
            UnsupportedModeLine(kDosBuild, OutboundMode::kLbox));
  EXPECT_EQ(WithLineEnds("TLBOX is not supported in Bundor/W32\n"),
            UnsupportedModeLine(kWin32Build, OutboundMode::kTlbox));
}

}  // namespace
}  // namespace bundor
