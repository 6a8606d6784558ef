#include "support/platform/dir_names_posix.h"

#include <gtest/gtest.h>

#include <string>

#include "support/platform/platform.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::MakeDirs;
using testing::ScopedTempDir;
using testing::Shell;
using testing::WriteFile;

// These tests change directories behind the cache's back with other
// processes, as a mailer or a tosser would.
class DirNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.path() + "/";
    std::string found;
    if (LookUpCaseVariant(dir_, "X", &found) == CachedLookup::kUnknown) {
      GTEST_SKIP() << "no remembered listings on this file system";
    }
  }

  CachedLookup LookUp(const std::string& name, std::string* found) {
    return LookUpCaseVariant(dir_, name, found);
  }

  ScopedTempDir temp_;
  std::string dir_;
};

TEST_F(DirNamesTest, FindsVariantsAndReadsTheDirectoryOnce) {
  WriteFile(dir_ + "139C0002.BSY", "");
  WriteFile(dir_ + "139c0002.flo", "");
  const long reads = DirectoryListingReads();
  struct Case {
    const char* name;
    CachedLookup answer;
    const char* found;
  } cases[] = {
      {"139c0002.bsy", CachedLookup::kFound, "139C0002.BSY"},
      {"139C0002.FLO", CachedLookup::kFound, "139c0002.flo"},
      {"139c0002.csy", CachedLookup::kMissing, ""},
      {"139c0002.hlo", CachedLookup::kMissing, ""},
  };
  for (const Case& c : cases) {
    std::string found;
    EXPECT_EQ(LookUp(c.name, &found), c.answer) << c.name;
    if (c.answer == CachedLookup::kFound) {
      EXPECT_EQ(found, c.found) << c.name;
    }
  }
  EXPECT_EQ(DirectoryListingReads(), reads) << "every lookup read again";
}

TEST_F(DirNamesTest, SeesChangesOfOtherProcessesAtOnce) {
  std::string found;
  ASSERT_EQ(LookUp("00000001.BSY", &found), CachedLookup::kMissing);
  const long reads = DirectoryListingReads();
  // Each change is followed at once by a lookup: no clock tick passes
  // between them, so a cache trusting timestamps would miss some.
  for (int i = 0; i < 40; ++i) {
    const std::string upper = "0000" + std::to_string(1000 + i) + ".BSY";
    const std::string lower = "0000" + std::to_string(1000 + i) + ".bsy";
    ASSERT_EQ(Shell("touch '" + dir_ + upper + "'"), 0);
    ASSERT_EQ(LookUp(lower, &found), CachedLookup::kFound) << upper;
    EXPECT_EQ(found, upper);
    ASSERT_EQ(Shell("mv '" + dir_ + upper + "' '" + dir_ + lower + ".x'"), 0);
    EXPECT_EQ(LookUp(lower, &found), CachedLookup::kMissing) << upper;
    ASSERT_EQ(Shell("mv '" + dir_ + lower + ".x' '" + dir_ + upper + "'"), 0);
    ASSERT_EQ(LookUp(lower, &found), CachedLookup::kFound) << upper;
    ASSERT_EQ(Shell("rm '" + dir_ + upper + "'"), 0);
    EXPECT_EQ(LookUp(lower, &found), CachedLookup::kMissing) << upper;
  }
  EXPECT_EQ(DirectoryListingReads(), reads);
}

TEST_F(DirNamesTest, FollowsAPathThatNowNamesAnotherDirectory) {
  const std::string sub = dir_ + "outbound/";
  MakeDirs(sub);
  WriteFile(sub + "OLD.FLO", "");
  std::string found;
  ASSERT_EQ(LookUpCaseVariant(sub, "old.flo", &found), CachedLookup::kFound);
  ASSERT_EQ(Shell("mv '" + dir_ + "outbound' '" + dir_ + "gone' && mkdir '" +
                  dir_ + "outbound' && touch '" + sub + "NEW.FLO'"),
            0);
  EXPECT_EQ(LookUpCaseVariant(sub, "old.flo", &found), CachedLookup::kMissing);
  EXPECT_EQ(LookUpCaseVariant(sub, "new.flo", &found), CachedLookup::kFound);
  EXPECT_EQ(found, "NEW.FLO");
}

TEST_F(DirNamesTest, LeavesRelativeAndMissingDirectoriesToTheCaller) {
  std::string found;
  EXPECT_EQ(LookUpCaseVariant("", "a", &found), CachedLookup::kUnknown);
  EXPECT_EQ(LookUpCaseVariant("outbound/", "a", &found),
            CachedLookup::kUnknown);
  EXPECT_EQ(LookUpCaseVariant(dir_ + "none/", "a", &found),
            CachedLookup::kUnknown);
}

// procfs changes its entries without telling inotify: it is never
// remembered, also when asked again, and the platform layer reads it.
TEST(DirNamesOtherFileSystemTest, NetworkLikeFileSystemsAreAlwaysRead) {
  std::string found;
  for (int ask = 0; ask < 2; ++ask) {
    EXPECT_EQ(LookUpCaseVariant("/proc/", "SELF", &found),
              CachedLookup::kUnknown)
        << "ask " << ask;
  }
  uint8_t attributes = 0;
  ASSERT_EQ(GetAttributes("/proc/SELF", &attributes), 0);
  EXPECT_NE(attributes & kAttrDirectory, 0);
  EXPECT_NE(GetAttributes("/proc/NO-SUCH-ENTRY", &attributes), 0);
}

// Through the platform layer: a foreign upper-case busy flag and flow file
// are found, also when they appear after the directory was first listed.
TEST_F(DirNamesTest, PlatformLayerFindsLateUpperCaseNames) {
  uint8_t attributes = 0;
  EXPECT_NE(GetAttributes(dir_ + "139c0002.bsy", &attributes), 0);
  ASSERT_EQ(Shell("touch '" + dir_ + "139C0002.BSY'"), 0);
  EXPECT_EQ(GetAttributes(dir_ + "139c0002.bsy", &attributes), 0);
  ASSERT_EQ(Shell("rm '" + dir_ + "139C0002.BSY'"), 0);
  EXPECT_NE(GetAttributes(dir_ + "139c0002.bsy", &attributes), 0);
}

}  // namespace
}  // namespace bundor
