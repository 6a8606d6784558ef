// The build constants of the Windows build.
#include <gtest/gtest.h>

#include "support/build.h"

namespace bundor {
namespace {

// Passes only where build_win32.cc supplies ThisBuild. The address comparison proves that the
// kWin32Build object itself is returned, and the loop checks that each of the kModeCount modes is
// offered.
TEST(BuildWin32Test, ThisBuildIsTheWin32Build) {
  const BuildConstants& build = ThisBuild();
  EXPECT_EQ(&kWin32Build, &build);
  EXPECT_STREQ("W32", build.platform_tag);
  for (int i = 0; i < kModeCount; ++i) {
    EXPECT_TRUE(IsModeSupported(build, static_cast<OutboundMode>(i))) << i;
  }
  EXPECT_EQ('\\', build.path_separator);
  EXPECT_TRUE(build.drive_letters);
  EXPECT_STREQ(">nul", build.null_redirection);
}

}  // namespace
}  // namespace bundor
