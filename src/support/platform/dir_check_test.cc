// Why a directory cannot be listed, in the system's own words: the same
// checks on every platform, with that platform's error codes.
#include <gtest/gtest.h>

#include <string>

#include "support/platform/platform.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::MakeDirs;
using testing::ScopedTempDir;
using testing::WriteFile;

class DirCheckTest : public ::testing::Test {
 protected:
  // The path of `name` in the test directory, ending in the separator.
  std::string Dir(const std::string& name) const {
    const std::string path = dir_.Sub(name);
    return path + path[dir_.path().size()];
  }

  ScopedTempDir dir_;
};

TEST_F(DirCheckTest, ListableDirectoriesGiveNoError) {
  MakeDirs(dir_.Sub("empty"));
  WriteFile(dir_.Sub("full/a.pkt"), "x");
  EXPECT_EQ(DirectoryListError(Dir("empty")), 0);
  EXPECT_EQ(DirectoryListError(Dir("full")), 0);
}

TEST_F(DirCheckTest, MissingDirectoriesAndFilesGiveAnErrorInWords) {
  WriteFile(dir_.Sub("file"), "x");
  const struct {
    const char* name;
    std::string dir;
  } cases[] = {
      {"missing", Dir("missing")},
      {"missing parent", Dir("missing/sub")},
      {"file", Dir("file")},
  };
  for (const auto& c : cases) {
    const int rc = DirectoryListError(c.dir);
    EXPECT_NE(rc, 0) << c.name;
    const std::string text = ErrorText(rc);
    // Words, not only the number, and a single line.
    EXPECT_NE(text.find_first_of("abcdefghijklmnopqrstuvwxyz"),
              std::string::npos)
        << c.name << ": " << text;
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << c.name;
  }
  EXPECT_NE(DirectoryListError(Dir("missing")),
            DirectoryListError(Dir("file")));
}

TEST(ErrorTextTest, UnknownCodesStillGiveAText) {
  EXPECT_FALSE(ErrorText(123456789).empty());
}

}  // namespace
}  // namespace bundor
