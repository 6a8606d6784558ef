// The run's outbounds with the POSIX build's file system.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "outbound/bso_area.h"
#include "outbound/outbound_testing.h"
#include "outbound/outbounds.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

// A flag that cannot be removed is told, not taken as gone: a directory
// holding a file took the flag's name, which not even root can remove as a
// file.
TEST(OutboundsBusyPosixTest, AFlagThatStaysIsTold) {
  testing::ScopedTempDir dir;
  Outbounds outbounds;
  const DomainAddress address = testing::MakeDomainAddress(2, 5020, 1, 0);
  outbounds.Put(OutboundMode::kBso, std::make_unique<BsoArea>(dir.Sub("fido")));
  outbounds.Choose(OutboundMode::kBso, false);
  ASSERT_TRUE(outbounds.SetBusy(address));
  const std::string flag = dir.Sub("fido/outbound/139c0001.bsy");
  ASSERT_EQ(std::remove(flag.c_str()), 0);
  testing::WriteFile(flag + "/inside", "x");
  EXPECT_FALSE(outbounds.ClearBusy(address));
  EXPECT_TRUE(testing::Exists(flag));
}

}  // namespace
}  // namespace bundor
