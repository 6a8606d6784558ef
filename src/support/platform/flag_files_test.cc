// Flag files and processes, as every build realises them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/platform/platform.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::Exists;
using testing::ListDir;
using testing::ReadFile;
using testing::ScopedTempDir;
using testing::WriteFile;
using Names = std::vector<std::string>;

TEST(ProcessTest, ThisProcessExistsOnANamedMachine) {
  EXPECT_GT(CurrentProcessId(), 0);
  EXPECT_TRUE(ProcessMayExist(CurrentProcessId()));
  EXPECT_NE("", HostName());
}

TEST(ProcessTest, IdsThatNoProcessCanHaveCountAsExisting) {
  // Only a clear "no such process" makes a process gone.
  for (int pid : {0, -1}) {
    EXPECT_TRUE(ProcessMayExist(pid)) << pid;
  }
}

// dir_ is declared before flag_, so members are set up in that order and the temporary directory
// exists when flag_ is built from it.
class FlagFileTest : public ::testing::Test {
 protected:
  ScopedTempDir dir_;
  const std::string flag_ = dir_.Sub("139c0002.bsy");
};

TEST_F(FlagFileTest, CreatesTheFileWithItsContentOnlyOnce) {
  ASSERT_EQ(0, CreateFileWithContent(flag_, "123\nbundor host\n"));
  EXPECT_EQ("123\nbundor host\n", ReadFile(flag_));
  // Only a non-zero result is checked, because the error code is the platform's own number and
  // differs between builds.
  EXPECT_NE(0, CreateFileWithContent(flag_, "456\n"));
  EXPECT_EQ("123\nbundor host\n", ReadFile(flag_));
  // Nothing of the creation is left beside the flag.
  EXPECT_EQ(Names{"139c0002.bsy"}, ListDir(dir_.path()));
}

TEST_F(FlagFileTest, FailsInAMissingDirectory) {
  // The parent directory is missing, so creation fails and no temporary file is left in dir_
  // either.
  EXPECT_NE(0, CreateFileWithContent(dir_.Sub("none/139c0002.bsy"), "1\n"));
  EXPECT_EQ(Names{}, ListDir(dir_.path()));
}

TEST_F(FlagFileTest, RemovesOnlyWhatIsApproved) {
  WriteFile(flag_, "4711\n");
  std::string seen;
  // The callback gets the file's bytes; by refusing, it keeps the file in place and makes the call
  // return false.
  EXPECT_FALSE(RemoveFileIfApproved(flag_, [&seen](const std::string& s) {
    seen = s;
    return false;
  }));
  EXPECT_EQ("4711\n", seen);
  EXPECT_TRUE(Exists(flag_));
  EXPECT_TRUE(
      RemoveFileIfApproved(flag_, [](const std::string&) { return true; }));
  EXPECT_FALSE(Exists(flag_));
  // A missing file is never approved of.
  bool asked = false;
  EXPECT_FALSE(RemoveFileIfApproved(
      flag_, [&asked](const std::string&) { return asked = true; }));
  EXPECT_FALSE(asked);
}

TEST_F(FlagFileTest, ApprovalSeesTheFirst512Bytes) {
  // A 600-byte file shows that the callback is given only the first 512 bytes.
  WriteFile(flag_, std::string(600, 'x'));
  size_t seen = 0;
  EXPECT_FALSE(RemoveFileIfApproved(flag_, [&seen](const std::string& s) {
    seen = s.size();
    return false;
  }));
  EXPECT_EQ(512u, seen);
}

TEST_F(FlagFileTest, ADirectoryIsNeverRemoved) {
  // A directory under the flag's name stays, even when the callback approves.
  testing::MakeDirs(flag_);
  EXPECT_FALSE(
      RemoveFileIfApproved(flag_, [](const std::string&) { return true; }));
  EXPECT_TRUE(Exists(flag_));
}

}  // namespace
}  // namespace bundor
