// The configuration model with the Windows build's constants.
#include <gtest/gtest.h>

#include "config/config.h"
#include "support/build.h"

namespace bundor {
namespace {

TEST(ConfigWin32Test, QuietRedirectionIsNul) {
  Config config;
  EXPECT_EQ("", config.QuietRedirection());
  config.Quiet = true;
  EXPECT_EQ(">nul", config.QuietRedirection());
}

}  // namespace
}  // namespace bundor
