// The configuration model with the POSIX build's constants.
#include <gtest/gtest.h>

#include <string>

#include "config/config.h"
#include "support/build.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

TEST(ConfigTest, QuietRedirectionFollowsQuiet) {
  Config config;
  EXPECT_EQ("", config.QuietRedirection());
  config.Quiet = true;
  EXPECT_EQ(ThisBuild().null_redirection, config.QuietRedirection());
  EXPECT_EQ(">/dev/null", config.QuietRedirection());
}

}  // namespace
}  // namespace bundor
