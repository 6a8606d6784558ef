/*
 * Tests the free-name searches, CreatePath on a path it cannot make, and IsFileLocked against
 * files held open by other processes, on real files in a fresh temporary directory. Table tests
 * make a new ScopedTempDir per case, write the names listed as existing, then check both the
 * result and the name the search leaves in the path.
 */
#include "support/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/platform/platform.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::ScopedTempDir;
using testing::WriteFile;

// These tests do real disk accesses in a fresh directory.
class FilesTest : public ::testing::Test {
 protected:
  std::string Sub(const std::string& name) const { return dir_.Sub(name); }
  void Touch(const std::vector<std::string>& names) {
    for (const std::string& name : names) WriteFile(Sub(name), "");
  }

  ScopedTempDir dir_;
};

// The names a run of NextFreeName passes through from `first` up to and
// including `last`, stepping the characters as it does.
std::vector<std::string> NamesBetween(const std::string& base, char from,
                                      char to) {
  std::vector<std::string> names;
  // Steps as StepNameChar does, with '9' followed by 'a', so NamesBetween("b.su", '0', 'z') gives
  // 36 names.
  for (char c = from; c <= to; c = c == '9' ? 'a' : c + 1) {
    names.push_back(base + c);
  }
  return names;
}

// In "carries to the left" b.bad to b.baz are taken: the last character stops at z, the search
// moves one place left and steps a to b, giving b.bbz; characters right of the carry stay z.
TEST_F(FilesTest, NextFreeName) {
  struct Case {
    const char* name;
    std::vector<std::string> existing;
    std::string start;
    bool ok;
    std::string result;
  } cases[] = {
      {"free name unchanged", {}, "b.bad", true, "b.bad"},
      {"skips taken names",
       {"b.bad", "b.bae", "b.baf"},
       "b.bad",
       true,
       "b.bag"},
      {"taken names in other case",
       {"b.bad", "B.BAE", "b.BAF"},
       "b.bad",
       true,
       "b.bag"},
      {"upper case continues lower", {"B.BAD"}, "B.BAD", true, "B.BAe"},
      {"digits run into letters", {"b.su9"}, "b.su9", true, "b.sua"},
      {"carries to the left", NamesBetween("b.ba", 'd', 'z'), "b.bad", true,
       "b.bbz"},
      {"odd character brought into range", {"b.x_z"}, "b.x_z", true, "b.xaz"},
      {"below zero becomes zero", {"b.b!"}, "b.b!", true, "b.b0"},
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    for (const std::string& name : c.existing) WriteFile(dir.Sub(name), "");
    std::string path = dir.Sub(c.start);
    EXPECT_EQ(c.ok, NextFreeName(&path)) << c.name;
    EXPECT_EQ(dir.Sub(c.result), path) << c.name;
  }
}

TEST_F(FilesTest, NextFreeNameFailsWhenExtensionIsUsedUp) {
  // From b.bad the search passes b.bae..b.baz, b.bbz..b.bzz, b.czz..b.zzz.
  std::vector<std::string> taken = NamesBetween("b.ba", 'd', 'z');
  for (char c = 'b'; c <= 'z'; ++c)
    taken.push_back(std::string("b.b") + c + "z");
  for (char c = 'c'; c <= 'z'; ++c)
    taken.push_back(std::string("b.") + c + "zz");
  Touch(taken);
  std::string path = Sub("b.bad");
  // After b.zzz the carry reaches the dot, which ends the extension, so the search gives up with
  // the last name tried.
  EXPECT_FALSE(NextFreeName(&path));
  EXPECT_EQ(Sub("b.zzz"), path);
  // One free name on the way is found.
  ASSERT_EQ(0, unlink(Sub("b.qzz").c_str()));
  path = Sub("b.bad");
  EXPECT_TRUE(NextFreeName(&path));
  EXPECT_EQ(Sub("b.qzz"), path);
}

TEST_F(FilesTest, NextFreeNameNeedsAnExtension) {
  // Neither tests the disk: a free name without extension still fails.
  for (const char* name : {"free", "free.", "dir.d/free"}) {
    std::string path = Sub(name);
    EXPECT_FALSE(NextFreeName(&path)) << name;
    EXPECT_EQ(Sub(name), path) << name;
    path = Sub(name);
    EXPECT_FALSE(NextFreeLastChar(&path)) << name;
    EXPECT_EQ(Sub(name), path) << name;
  }
}

// A last character that passes z fails at once: with b.sux to b.suz taken the result is false with
// b.suz, though b.svz is free.
TEST_F(FilesTest, NextFreeLastChar) {
  struct Case {
    const char* name;
    std::vector<std::string> existing;
    std::string start;
    bool ok;
    std::string result;
  } cases[] = {
      {"free", {}, "b.su0", true, "b.su0"},
      {"next", {"b.su0", "b.su1"}, "b.su0", true, "b.su2"},
      {"other case", {"b.su0", "B.SU1"}, "b.su0", true, "b.su2"},
      {"upper case", {"B.SU9"}, "B.SU9", true, "B.SUa"},
      {"exhausted", NamesBetween("b.su", '0', 'z'), "b.su0", false, "b.suz"},
      {"no carry", NamesBetween("b.su", 'x', 'z'), "b.sux", false, "b.suz"},
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    for (const std::string& name : c.existing) WriteFile(dir.Sub(name), "");
    std::string path = dir.Sub(c.start);
    EXPECT_EQ(c.ok, NextFreeLastChar(&path)) << c.name;
    EXPECT_EQ(dir.Sub(c.result), path) << c.name;
  }
}

TEST_F(FilesTest, CreatePathThatCannotBeCreatedStillSucceeds) {
  WriteFile(Sub("file"), "x");
  // A file where a level should be makes the deeper mkdirs fail; CreatePath still answers true and
  // the file keeps its content.
  EXPECT_TRUE(CreatePath(Sub("file/sub/dir")));
  EXPECT_FALSE(FileExists(Sub("file/sub")));
  EXPECT_EQ("x", testing::ReadFile(Sub("file")));
}

TEST_F(FilesTest, IsFileLockedWhileAnotherProcessHoldsIt) {
  std::string path = Sub("0000ABCD.PKT");
  WriteFile(path, "packet");
  EXPECT_FALSE(IsFileLocked(path));
  // A holder that only reads also counts, since IsFileLocked asks for read-write with all other
  // access denied.
  for (int flags : {O_RDONLY, O_RDWR}) {
    int holder = testing::HoldFileOpen(path, flags);
    ASSERT_GT(holder, 0);
    EXPECT_TRUE(IsFileLocked(path)) << flags;
    EXPECT_TRUE(IsFileLocked(Sub("0000abcd.pkt"))) << flags;
    testing::StopProcess(holder);
    EXPECT_FALSE(IsFileLocked(path)) << flags;
  }
  EXPECT_EQ("packet", testing::ReadFile(path));
}

}  // namespace
}  // namespace bundor
