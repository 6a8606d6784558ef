#include <gtest/gtest.h>

#include <string>

#include "support/platform/dir_listings_posix.h"
#include "support/platform/platform.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::MakeDirs;
using testing::ScopedTempDir;
using testing::Shell;
using testing::WriteFile;

// These tests change directories behind the listings' back with other
// processes, as a mailer or a tosser would.
class DirListingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.path() + "/";
    std::string found;
    (void)listings_.FindVariant(dir_, "X", &found);
    const long reads = DirectoryListingReads();
    (void)listings_.FindVariant(dir_, "X", &found);
    if (DirectoryListingReads() != reads) {
      GTEST_SKIP() << "no remembered listings on this file system";
    }
  }

  bool Find(const std::string& name, std::string* found) {
    return listings_.FindVariant(dir_, name, found);
  }

  ScopedTempDir temp_;
  std::string dir_;
  DirListings listings_;
};

TEST_F(DirListingsTest, FindsVariantsAndReadsTheDirectoryOnce) {
  WriteFile(dir_ + "139C0002.BSY", "");
  WriteFile(dir_ + "139c0002.flo", "");
  const long reads = DirectoryListingReads();
  struct Case {
    const char* name;
    bool found;
    const char* on_disk;
  } cases[] = {
      {"139c0002.bsy", true, "139C0002.BSY"},
      {"139C0002.FLO", true, "139c0002.flo"},
      {"139c0002.csy", false, ""},
      {"139c0002.hlo", false, ""},
  };
  for (const Case& c : cases) {
    std::string found;
    EXPECT_EQ(Find(c.name, &found), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(found, c.on_disk) << c.name;
    }
  }
  EXPECT_EQ(DirectoryListingReads(), reads) << "every lookup read again";
}

TEST_F(DirListingsTest, SeesChangesOfOtherProcessesAtOnce) {
  std::string found;
  ASSERT_FALSE(Find("00000001.BSY", &found));
  const long reads = DirectoryListingReads();
  // Each change is followed at once by a lookup: no clock tick passes
  // between them, so a cache trusting timestamps would miss some.
  for (int i = 0; i < 40; ++i) {
    const std::string upper = "0000" + std::to_string(1000 + i) + ".BSY";
    const std::string lower = "0000" + std::to_string(1000 + i) + ".bsy";
    ASSERT_EQ(Shell("touch '" + dir_ + upper + "'"), 0);
    ASSERT_TRUE(Find(lower, &found)) << upper;
    EXPECT_EQ(found, upper);
    ASSERT_EQ(Shell("mv '" + dir_ + upper + "' '" + dir_ + lower + ".x'"), 0);
    EXPECT_FALSE(Find(lower, &found)) << upper;
    ASSERT_EQ(Shell("mv '" + dir_ + lower + ".x' '" + dir_ + upper + "'"), 0);
    ASSERT_TRUE(Find(lower, &found)) << upper;
    ASSERT_EQ(Shell("rm '" + dir_ + upper + "'"), 0);
    EXPECT_FALSE(Find(lower, &found)) << upper;
  }
  EXPECT_EQ(DirectoryListingReads(), reads);
}

TEST_F(DirListingsTest, FollowsAPathThatNowNamesAnotherDirectory) {
  const std::string sub = dir_ + "outbound/";
  MakeDirs(sub);
  WriteFile(sub + "OLD.FLO", "");
  std::string found;
  ASSERT_TRUE(listings_.FindVariant(sub, "old.flo", &found));
  ASSERT_EQ(Shell("mv '" + dir_ + "outbound' '" + dir_ + "gone' && mkdir '" +
                  dir_ + "outbound' && touch '" + sub + "NEW.FLO'"),
            0);
  EXPECT_FALSE(listings_.FindVariant(sub, "old.flo", &found));
  EXPECT_TRUE(listings_.FindVariant(sub, "new.flo", &found));
  EXPECT_EQ(found, "NEW.FLO");
}

TEST_F(DirListingsTest, ReadsRelativeAndMissingDirectoriesEveryTime) {
  WriteFile(dir_ + "sub/Name.Flo", "");
  std::string saved;
  ASSERT_EQ(GetCurrentDir(&saved), 0);
  ASSERT_EQ(SetCurrentDir(dir_), 0);
  std::string found;
  for (int ask = 0; ask < 2; ++ask) {
    const long reads = DirectoryListingReads();
    EXPECT_TRUE(listings_.FindVariant("sub/", "NAME.FLO", &found));
    EXPECT_EQ(found, "Name.Flo");
    EXPECT_TRUE(listings_.FindVariant("", "SUB", &found));
    EXPECT_EQ(found, "sub");
    EXPECT_EQ(DirectoryListingReads(), reads + 2) << "ask " << ask;
  }
  ASSERT_EQ(SetCurrentDir(saved), 0);
  EXPECT_FALSE(listings_.FindVariant(dir_ + "none/", "a", &found));
}

// procfs changes its entries without telling inotify: it is never
// remembered, also when asked again, and it is read at every lookup.
TEST(DirListingsOtherFileSystemTest, NetworkLikeFileSystemsAreAlwaysRead) {
  DirListings listings;
  std::string found;
  for (int ask = 0; ask < 2; ++ask) {
    const long reads = DirectoryListingReads();
    EXPECT_TRUE(listings.FindVariant("/proc/", "SELF", &found));
    EXPECT_EQ(found, "self");
    EXPECT_EQ(DirectoryListingReads(), reads + 1) << "ask " << ask;
  }
  NameMemory memory;
  uint8_t attributes = 0;
  ASSERT_EQ(GetAttributes("/proc/SELF", &attributes), 0);
  EXPECT_NE(attributes & kAttrDirectory, 0);
  EXPECT_NE(GetAttributes("/proc/NO-SUCH-ENTRY", &attributes), 0);
}

// Through the platform layer, with the memory of a run: a foreign
// upper-case busy flag and flow file are found, also when they appear after
// the directory was first listed, and the directory is read once.
TEST_F(DirListingsTest, PlatformLayerFindsLateUpperCaseNames) {
  NameMemory memory;
  uint8_t attributes = 0;
  EXPECT_NE(GetAttributes(dir_ + "139c0002.bsy", &attributes), 0);
  const long reads = DirectoryListingReads();
  ASSERT_EQ(Shell("touch '" + dir_ + "139C0002.BSY'"), 0);
  EXPECT_EQ(GetAttributes(dir_ + "139c0002.bsy", &attributes), 0);
  EXPECT_EQ(NameOnDisk(dir_ + "139c0002.bsy"), dir_ + "139C0002.BSY");
  ASSERT_EQ(Shell("rm '" + dir_ + "139C0002.BSY'"), 0);
  EXPECT_NE(GetAttributes(dir_ + "139c0002.bsy", &attributes), 0);
  EXPECT_EQ(DirectoryListingReads(), reads);
}

}  // namespace
}  // namespace bundor
