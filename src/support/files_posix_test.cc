// The file helpers on a POSIX system: directories made with mkdir(2), the
// root "/", and files held open by processes started with fork(2).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/files.h"
#include "support/platform/platform.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::ScopedTempDir;
using testing::WriteFile;

// These tests do real disk accesses in a fresh directory.
class FilesPosixTest : public ::testing::Test {
 protected:
  std::string Sub(const std::string& name) const { return dir_.Sub(name); }
  void Touch(const std::vector<std::string>& names) {
    for (const std::string& name : names) WriteFile(Sub(name), "");
  }

  ScopedTempDir dir_;
};

TEST_F(FilesPosixTest, FileExistsSizeAndErase) {
  WriteFile(Sub("Bundle.MO0"), "12345");
  ASSERT_EQ(0, mkdir(Sub("Dir").c_str(), 0755));
  EXPECT_TRUE(FileExists(Sub("Bundle.MO0")));
  EXPECT_TRUE(FileExists(Sub("bundle.mo0")));
  EXPECT_TRUE(FileExists(Sub("dir")));
  EXPECT_FALSE(FileExists(Sub("bundle.mo1")));
  EXPECT_FALSE(FileExists(Sub("nodir/bundle.mo0")));
  EXPECT_EQ(5, FileSizeOf(Sub("bundle.mo0")));
  EXPECT_EQ(-1, FileSizeOf(Sub("bundle.mo1")));
  // Erasing takes exactly the name given, never another case variant.
  EXPECT_FALSE(EraseFile(Sub("BUNDLE.MO0")));
  EXPECT_TRUE(FileExists(Sub("Bundle.MO0")));
  EXPECT_TRUE(EraseFile(Sub("Bundle.MO0")));
  EXPECT_FALSE(FileExists(Sub("Bundle.MO0")));
  EXPECT_FALSE(EraseFile(Sub("Bundle.MO0")));
}

TEST_F(FilesPosixTest, DirectoryHasEntries) {
  // "." and ".." are entries like any other, so every existing directory
  // has entries; a missing one has none.
  EXPECT_FALSE(DirectoryHasEntries(Sub("outbound")));
  ASSERT_EQ(0, mkdir(Sub("outbound").c_str(), 0755));
  EXPECT_TRUE(DirectoryHasEntries(Sub("outbound")));
  EXPECT_TRUE(DirectoryHasEntries(Sub("OUTBOUND/")));
  // A file of that name is no directory and lists nothing.
  WriteFile(Sub("flat"), "x");
  EXPECT_FALSE(DirectoryHasEntries(Sub("flat")));
  EXPECT_FALSE(DirectoryHasEntries(Sub("flat/")));
}

TEST_F(FilesPosixTest, CreatePathCreatesEveryLevel) {
  EXPECT_TRUE(CreatePath(Sub("a/b/c")));
  EXPECT_TRUE(FileExists(Sub("a/b/c")));
  EXPECT_TRUE(CreatePath(Sub("a/b/c/")));
  EXPECT_TRUE(CreatePath(Sub("a/x/y/")));
  EXPECT_TRUE(FileExists(Sub("a/x/y")));
  EXPECT_TRUE(CreatePath("/"));
  // Relative to the current directory, with "." and ".." resolved.
  std::string saved;
  ASSERT_EQ(0, GetCurrentDir(&saved));
  ASSERT_EQ(0, SetCurrentDir(dir_.path()));
  EXPECT_TRUE(CreatePath("r/./s/../t"));
  ASSERT_EQ(0, SetCurrentDir(saved));
  EXPECT_TRUE(FileExists(Sub("r/t")));
  EXPECT_FALSE(FileExists(Sub("r/s")));
}

TEST_F(FilesPosixTest, MakeDirectory) {
  EXPECT_TRUE(MakeDirectory(Sub("one/")));
  EXPECT_TRUE(FileExists(Sub("one")));
  EXPECT_TRUE(MakeDirectory(Sub("one")));
  EXPECT_TRUE(MakeDirectory(Sub("missing/two")));
  EXPECT_FALSE(FileExists(Sub("missing")));
  EXPECT_TRUE(MakeDirectory("/"));
}

TEST_F(FilesPosixTest, IsFileLockedHolderStartedByShell) {
  // The way a mailer looks from outside: a program whose standard input is
  // the file.
  std::string path = Sub("bundle.su0");
  WriteFile(path, "x");
  std::string command = "exec sleep 1000 < '" + path + "'";
  pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  // Seen as locked once the shell has opened it; never, and the test's own
  // limit ends the wait.
  while (!IsFileLocked(path)) usleep(10000);
  testing::StopProcess(pid);
  EXPECT_FALSE(IsFileLocked(path));
}

TEST_F(FilesPosixTest, IsFileLockedOtherCases) {
  EXPECT_FALSE(IsFileLocked(Sub("missing.pkt")));
  ASSERT_EQ(0, mkdir(Sub("dir").c_str(), 0755));
  EXPECT_TRUE(IsFileLocked(Sub("dir")));  // cannot be opened for writing
  WriteFile(Sub("plain.pkt"), "x");
  EXPECT_FALSE(IsFileLocked(Sub("PLAIN.PKT")));
}

}  // namespace
}  // namespace bundor
