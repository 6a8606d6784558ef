// The configuration model with the POSIX build's constants.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "config/config.h"
#include "outbound/bso_area.h"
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

// A flag that cannot be removed is told, not taken as gone: a directory
// holding a file took the flag's name, which not even root can remove as a
// file.
TEST(ConfigBusyPosixTest, AFlagThatStaysIsTold) {
  testing::ScopedTempDir dir;
  Config config;
  FtnAddress address;
  address.Zone = 2;
  address.Net = 5020;
  address.Node = 1;
  Destination* destination = config.FindOrCreateDestination(address, true);
  config.Outbound(OutboundMode::kBso) =
      std::make_unique<BsoArea>(dir.Sub("fido"));
  config.CurrentOutbound = config.Outbound(OutboundMode::kBso).get();
  ASSERT_TRUE(config.SetDestinationBusy(*destination));
  const std::string flag = dir.Sub("fido/outbound/139c0001.bsy");
  ASSERT_EQ(std::remove(flag.c_str()), 0);
  testing::WriteFile(flag + "/inside", "x");
  EXPECT_FALSE(config.ClearDestinationBusy(*destination));
  EXPECT_TRUE(testing::Exists(flag));
}

}  // namespace
}  // namespace bundor
