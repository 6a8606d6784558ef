// Claims on files, as every build realises them: one holder at a time,
// while the file stays readable, renamable and removable.
#include <gtest/gtest.h>

#include <string>

#include "support/platform/platform.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::Exists;
using testing::ReadFile;
using testing::ScopedTempDir;
using testing::WriteFile;

class FileClaimTest : public ::testing::Test {
 protected:
  FileClaimTest() { WriteFile(bundle_, "PK bundle"); }

  ScopedTempDir dir_;
  const std::string bundle_ = dir_.Sub("0000abcd.mo0");
};

TEST_F(FileClaimTest, OneHolderAtATime) {
  FileClaim first, second;
  ASSERT_EQ(first.Acquire(bundle_), ClaimResult::kClaimed);
  EXPECT_EQ(second.Acquire(bundle_), ClaimResult::kTaken);
  first.Release();
  EXPECT_EQ(second.Acquire(bundle_), ClaimResult::kClaimed);
  {
    FileClaim third;
    EXPECT_EQ(third.Acquire(bundle_), ClaimResult::kTaken);
  }
  second.Release();
  {
    FileClaim ended;
    ASSERT_EQ(ended.Acquire(bundle_), ClaimResult::kClaimed);
  }  // its end releases the claim
  EXPECT_EQ(first.Acquire(bundle_), ClaimResult::kClaimed);
}

TEST_F(FileClaimTest, ClaimedFileCanBeReadRenamedAndRemoved) {
  FileClaim claim;
  ASSERT_EQ(claim.Acquire(bundle_), ClaimResult::kClaimed);
  EXPECT_EQ(ReadFile(bundle_), "PK bundle");
  const std::string aside = dir_.Sub("0000abcd.bad");
  ASSERT_EQ(RenameFile(bundle_, aside), 0);
  EXPECT_EQ(RemoveFile(aside), 0);
  claim.Release();
  EXPECT_FALSE(Exists(aside));
}

TEST_F(FileClaimTest, MissingFileCannotBeClaimed) {
  FileClaim claim;
  EXPECT_EQ(claim.Acquire(dir_.Sub("gone.mo0")), ClaimResult::kFailed);
  // A file that another holder removed is not taken either: it is gone.
  FileClaim holder;
  ASSERT_EQ(holder.Acquire(bundle_), ClaimResult::kClaimed);
  ASSERT_EQ(RemoveFile(bundle_), 0);
  holder.Release();
  EXPECT_EQ(claim.Acquire(bundle_), ClaimResult::kFailed);
}

}  // namespace
}  // namespace bundor
