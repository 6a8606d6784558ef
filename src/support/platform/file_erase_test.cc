// Erasing groups of files: each group in its order, a failure ending only
// its own group, one result per group in the order given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/platform/platform.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::Exists;
using testing::ScopedTempDir;
using testing::WriteFile;

class EraseGroupsTest : public ::testing::Test {
 protected:
  // A group of `count` new files named after the group.
  std::vector<std::string> MakeGroup(int group, int count) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
      paths.push_back(
          dir_.Sub(std::to_string(group) + "." + std::to_string(i)));
      WriteFile(paths.back(), "x");
    }
    return paths;
  }

  ScopedTempDir dir_;
};

TEST_F(EraseGroupsTest, NoGroupsGiveNoResults) {
  EXPECT_TRUE(EraseGroups({}).empty());
}

TEST_F(EraseGroupsTest, EveryFileOfEveryGroupGoes) {
  const std::vector<std::vector<std::string>> groups = {
      MakeGroup(0, 3), {}, MakeGroup(2, 1)};
  const std::vector<ErasedGroup> results = EraseGroups(groups);
  ASSERT_EQ(3u, results.size());
  for (std::size_t i = 0; i < groups.size(); ++i) {
    EXPECT_EQ(groups[i].size(), results[i].erased) << i;
    EXPECT_EQ(0, results[i].error) << i;
    for (const std::string& path : groups[i]) EXPECT_FALSE(Exists(path));
  }
}

// The files before the one that failed are gone, the later ones stay: the
// last file of a group goes only after all before it.
TEST_F(EraseGroupsTest, AFailureEndsItsGroupInOrder) {
  struct Case {
    const char* what;
    int fails_at;
    bool missing;  // a missing file, or a directory in the file's place
  } const cases[] = {
      {"first is a directory", 0, false},
      {"middle is a directory", 1, false},
      {"last is missing", 2, true},
      {"middle is missing", 1, true},
  };
  int group = 0;
  for (const Case& c : cases) {
    std::vector<std::string> paths = MakeGroup(group++, 3);
    ASSERT_EQ(0, RemoveFile(paths[c.fails_at]));
    if (!c.missing) {
      ASSERT_EQ(0, CreateDir(paths[c.fails_at]));
    }
    const std::vector<ErasedGroup> results = EraseGroups({paths});
    ASSERT_EQ(1u, results.size()) << c.what;
    EXPECT_EQ(static_cast<std::size_t>(c.fails_at), results[0].erased)
        << c.what;
    EXPECT_NE(0, results[0].error) << c.what;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(i > c.fails_at || (i == c.fails_at && !c.missing),
                Exists(paths[i]))
          << c.what << " " << i;
    }
  }
}

// Many groups, more than run at once, some of them failing: each result
// belongs to its own group, and no failure stops another group.
TEST_F(EraseGroupsTest, AFailureEndsOnlyItsGroupAmongMany) {
  constexpr int kGroups = 40;
  std::vector<std::vector<std::string>> groups;
  for (int g = 0; g < kGroups; ++g) groups.push_back(MakeGroup(g, 1 + g % 4));
  for (int g = 0; g < kGroups; g += 7) {
    ASSERT_EQ(0, RemoveFile(groups[g].front()));
    ASSERT_EQ(0, CreateDir(groups[g].front()));
  }
  const std::vector<ErasedGroup> results = EraseGroups(groups);
  ASSERT_EQ(groups.size(), results.size());
  for (int g = 0; g < kGroups; ++g) {
    const bool fails = g % 7 == 0;
    EXPECT_EQ(fails ? 0u : groups[g].size(), results[g].erased) << g;
    EXPECT_EQ(fails, results[g].error != 0) << g;
    for (const std::string& path : groups[g]) {
      EXPECT_EQ(fails, Exists(path)) << path;
    }
  }
}

}  // namespace
}  // namespace bundor
