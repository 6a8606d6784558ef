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

TEST(IsBundleNameTest, DayCodesInAnyCase) {
  struct Case {
    const char* name;
    bool bundle;
  } cases[] = {
      {"0000abcd.MO0", true},  {"0000abcd.mo9", true},
      {"0000abcd.SUx", true},  {"0000abcd.FRI", true},
      {"0000abcd.TH", true},   {"0000abcd.tu0", true},
      {"0000abcd.We5", true},  {"0000abcd.sA1", true},
      {"a.b.mo0", true},       {"0000abcd.MOTOR", true},
      {"0000abcd.pkt", false}, {"0000abcd.bad", false},
      {"0000abcd", false},     {"mo0", false},
      {"0000abcd.M", false},   {"0000abcd.", false},
      {"mo.txt", false},       {"0000abcd.xmo", false},
      {"0000abcd.OM0", false}, {"x.mo0.pkt", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsBundleName(c.name), c.bundle) << c.name;
  }
}

// These tests do real disk accesses in a fresh directory.
class ScanBundlesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config_.IncomingDir = dir_.Sub("");
    config_.UnpackDir = config_.IncomingDir;
  }
  std::vector<std::string> SortedScan() {
    std::vector<std::string> found = ScanBundles(config_);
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
  testing::MakeDirs(dir_.Sub("dir.we0"));
  std::string in = config_.IncomingDir;
  EXPECT_EQ(SortedScan(),
            (std::vector<std::string>{in + "a.MO0", in + "b.mo9", in + "c.SUx",
                                      in + "d.FRI", in + "e.TH"}));
}

TEST_F(ScanBundlesTest, NoUnpackMasksExclude) {
  WriteFile(dir_.Sub("abc.su0"), "x");
  WriteFile(dir_.Sub("abc.mo0"), "x");
  config_.NoUnpackMasks = {"*.SU?"};
  EXPECT_EQ(SortedScan(),
            std::vector<std::string>{config_.IncomingDir + "abc.mo0"});
  config_.NoUnpackMasks = {"*.SU?", "ABC.*"};
  EXPECT_TRUE(SortedScan().empty());
}

TEST_F(ScanBundlesTest, MissingDirectoryGivesNothing) {
  config_.IncomingDir = dir_.Sub("none/");
  EXPECT_TRUE(ScanBundles(config_).empty());
}

}  // namespace
}  // namespace bundor
