// The primitives of durable updates through a copy, on real files.
#include <gtest/gtest.h>

#include <string>

#include "support/platform/platform.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::Exists;
using testing::ReadFile;
using testing::WriteFile;

TEST(FileCopyTest, CopiesAndStampsTheSource) {
  testing::ScopedTempDir dir;
  const std::string from = dir.Sub("bundle");
  std::string bytes;
  // The bytes cycle through every byte value in steps of 7, so a misplaced chunk would show.
  for (int i = 0; i < 200000; ++i) bytes.push_back(static_cast<char>(i * 7));
  WriteFile(from, bytes);
  FileStamp copied;
  ASSERT_EQ(CopyFileForUpdate(from, dir.Sub("copy"), &copied), 0);
  EXPECT_EQ(ReadFile(dir.Sub("copy")), bytes);
  FileStamp now;
  ASSERT_EQ(ReadFileStamp(from, &now), 0);
  // The stamp returned by the copy must equal a fresh stamp of the untouched source.
  EXPECT_EQ(now, copied);
  EXPECT_EQ(now.size, 200000);
  // The copy is another file.
  FileStamp copy;
  ASSERT_EQ(ReadFileStamp(dir.Sub("copy"), &copy), 0);
  // The copy is a separate file, so its id differs.
  EXPECT_NE(copy.id, now.id);
}

TEST(FileCopyTest, NeverOverwritesAndLeavesNothingOnFailure) {
  testing::ScopedTempDir dir;
  WriteFile(dir.Sub("bundle"), "new");
  WriteFile(dir.Sub("copy"), "there");
  FileStamp stamp;
  // An existing target makes the copy fail and is left unchanged.
  EXPECT_NE(CopyFileForUpdate(dir.Sub("bundle"), dir.Sub("copy"), &stamp), 0);
  EXPECT_EQ(ReadFile(dir.Sub("copy")), "there");
  EXPECT_NE(CopyFileForUpdate(dir.Sub("none"), dir.Sub("copy2"), &stamp), 0);
  // A missing source leaves no partial copy behind.
  EXPECT_FALSE(Exists(dir.Sub("copy2")));
}

TEST(FileCopyTest, StampChangesWhenTheFileIsReplaced) {
  testing::ScopedTempDir dir;
  WriteFile(dir.Sub("a"), "same");
  WriteFile(dir.Sub("b"), "same");
  FileStamp before, after;
  ASSERT_EQ(ReadFileStamp(dir.Sub("a"), &before), 0);
  ASSERT_EQ(ReplaceFile(dir.Sub("b"), dir.Sub("a")), 0);
  ASSERT_EQ(ReadFileStamp(dir.Sub("a"), &after), 0);
  // Both files have the same content, so the stamp differs only because `a` is now another file.
  EXPECT_NE(before, after);
  // After the replace, `b` no longer exists.
  EXPECT_NE(ReadFileStamp(dir.Sub("b"), &after), 0);
}

TEST(FileCopyTest, SyncsFilesAndDirectories) {
  testing::ScopedTempDir dir;
  WriteFile(dir.Sub("f"), "x");
  EXPECT_EQ(SyncFile(dir.Sub("f")), 0);
  EXPECT_EQ(SyncDirectory(dir.path()), 0);
  EXPECT_NE(SyncFile(dir.Sub("missing")), 0);
}

TEST(FileCopyTest, RemovesOnlyEmptyDirectories) {
  testing::ScopedTempDir dir;
  WriteFile(dir.Sub("full/f"), "x");
  testing::MakeDirs(dir.Sub("empty"));
  // A directory that still holds a file is not removed.
  EXPECT_NE(RemoveEmptyDir(dir.Sub("full")), 0);
  EXPECT_TRUE(Exists(dir.Sub("full/f")));
  EXPECT_EQ(RemoveEmptyDir(dir.Sub("empty")), 0);
  EXPECT_FALSE(Exists(dir.Sub("empty")));
}

}  // namespace
}  // namespace bundor
