/*
 * Tests ScanBundles on real files in a fresh temporary directory: which names count as bundles,
 * how NOUNPACK masks exclude names, and that a missing IncomingDir gives an empty list.
 */
#include "unpack/unpack_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/config.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::ScopedTempDir;
using testing::WriteFile;

// These tests do real disk accesses in a fresh directory.
class ScanBundlesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config_.IncomingDir = dir_.Sub("");
    config_.UnpackDir = config_.IncomingDir;
  }
  std::vector<std::string> SortedScan() {
    std::vector<std::string> found = ScanBundles(config_);
    // The scan keeps the directory's own order, which varies between file systems, so results are
    // sorted before comparing.
    std::sort(found.begin(), found.end());
    return found;
  }

  ScopedTempDir dir_;
  Config config_;
};

TEST_F(ScanBundlesTest, TakesPlainFilesWithBundleNames) {
  for (const char* name : {"a.MO0", "b.mo9", "c.SUx", "d.FRI", "e.TH", "f.pkt",
                           "noext", ".x.mo0", "g.bad"}) {
    WriteFile(dir_.Sub(name), "x");
  }
  // ".x.mo0" is left out even though its extension begins with MO, and "dir.we0" is a directory
  // with a bundle name.
  testing::MakeDirs(dir_.Sub("dir.we0"));
  std::string in = config_.IncomingDir;
  EXPECT_EQ(SortedScan(),
            (std::vector<std::string>{in + "a.MO0", in + "b.mo9", in + "c.SUx",
                                      in + "d.FRI", in + "e.TH"}));
}

TEST_F(ScanBundlesTest, NoUnpackMasksExclude) {
  WriteFile(dir_.Sub("abc.su0"), "x");
  WriteFile(dir_.Sub("abc.mo0"), "x");
  // Masks match regardless of case: "*.SU?" excludes "abc.su0".
  config_.NoUnpackMasks = {"*.SU?"};
  EXPECT_EQ(SortedScan(),
            std::vector<std::string>{config_.IncomingDir + "abc.mo0"});
  config_.NoUnpackMasks = {"*.SU?", "ABC.*"};
  EXPECT_TRUE(SortedScan().empty());
}

TEST_F(ScanBundlesTest, MissingDirectoryGivesNothing) {
  // The first search fails, so the loop never runs.
  config_.IncomingDir = dir_.Sub("none/");
  EXPECT_TRUE(ScanBundles(config_).empty());
}

}  // namespace
}  // namespace bundor
