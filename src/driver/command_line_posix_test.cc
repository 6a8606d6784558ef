// The build constants of the POSIX build as the driver sees them.
#include <gtest/gtest.h>

#include <memory>

#include "driver/command_line.h"
#include "outbound/outbound_layout.h"
#include "support/build.h"
#include "support/platform/platform.h"

namespace bundor {
namespace {

// The DOS build accepts BSO and TBOX, and refuses LBSO, LBOX and TLBOX with a line that names the
// mode.
TEST(ModeCheckTest, DosTableRefusesTheModesItLacks) {
  struct Case {
    OutboundMode mode;
    std::string line;
  } cases[] = {
      {OutboundMode::kBso, ""},
      {OutboundMode::kTbox, ""},
      {OutboundMode::kLbso,
       WithLineEnds("LBSO is not supported in Bundor/DOS\n")},
      {OutboundMode::kLbox,
       WithLineEnds("LBOX is not supported in Bundor/DOS\n")},
      {OutboundMode::kTlbox,
       WithLineEnds("TLBOX is not supported in Bundor/DOS\n")},
  };
  for (const Case& c : cases) {
    std::string line = IsModeSupported(kDosBuild, c.mode)
                           ? ""
                           : UnsupportedModeLine(kDosBuild, c.mode);
    EXPECT_EQ(line, c.line) << ModeName(c.mode);
  }
  // Casting 0 to kModeCount - 1 assumes the modes are numbered contiguously from 0. The POSIX,
  // Win32 and OS/2 tables accept every mode.
  for (int i = 0; i < kModeCount; ++i) {
    auto mode = static_cast<OutboundMode>(i);
    EXPECT_TRUE(IsModeSupported(kPosixBuild, mode));
    EXPECT_TRUE(IsModeSupported(kWin32Build, mode));
    EXPECT_TRUE(IsModeSupported(kOs2Build, mode));
  }
  // The tag shows this test runs in the POSIX build.
  EXPECT_STREQ(ThisBuild().platform_tag, "UNX");
}

}  // namespace
}  // namespace bundor
