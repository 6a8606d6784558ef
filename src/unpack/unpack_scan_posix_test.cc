// The scan on POSIX file systems, where read-only is a permission.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "config/config.h"
#include "testing/test_util.h"
#include "unpack/unpack_scan.h"

namespace bundor {
namespace {

TEST(ScanBundlesPosixTest, ReadOnlyBundlesAreTaken) {
  testing::ScopedTempDir dir;
  Config config;
  config.IncomingDir = dir.Sub("");
  testing::WriteFile(dir.Sub("ro.sa0"), "x");
  ASSERT_EQ(chmod(dir.Sub("ro.sa0").c_str(), 0444), 0);
  EXPECT_EQ(ScanBundles(config), std::vector<std::string>{dir.Sub("ro.sa0")});
}

}  // namespace
}  // namespace bundor
