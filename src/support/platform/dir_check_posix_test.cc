// The POSIX answers of the directory check, as a user without root's rights
// meets them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "support/platform/platform.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

TEST(DirCheckPosixTest, ErrorsAreTheSystemsOwn) {
  testing::ScopedTempDir dir;
  testing::WriteFile(dir.Sub("file"), "x");
  EXPECT_EQ(DirectoryListError(dir.Sub("missing/")), ENOENT);
  EXPECT_EQ(DirectoryListError(dir.Sub("file/")), ENOTDIR);
  EXPECT_EQ(DirectoryListError("/"), 0);
  EXPECT_EQ(ErrorText(ENOENT), "No such file or directory");
}

// Root reads every directory; the check runs in a child that has given up
// root's rights, as the unprivileged user of a real node would be.
TEST(DirCheckPosixTest, UnreadableDirectoryIsPermissionDenied) {
  testing::ScopedTempDir dir;
  testing::MakeDirs(dir.Sub("locked"));
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(dir.Sub("locked").c_str(), 0), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      _exit(100);
    }
    _exit(DirectoryListError(dir.Sub("locked/")) == EACCES ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(DirCheckPosixTest, ProgramsAreFoundAsTheShellFindsThem) {
  testing::ScopedTempDir dir;
  testing::WriteFile(dir.Sub("bin/tool"), "#!/bin/sh\n");
  testing::WriteFile(dir.Sub("bin/plain"), "data");
  testing::MakeDirs(dir.Sub("bin/sub"));
  ASSERT_EQ(::chmod(dir.Sub("bin/tool").c_str(), 0755), 0);
  ASSERT_EQ(::chmod(dir.Sub("bin/plain").c_str(), 0644), 0);
  const std::string old_path = EnvironmentValue("PATH");
  ASSERT_EQ(::setenv("PATH", ("/nonexistent:" + dir.Sub("bin")).c_str(), 1), 0);
  EXPECT_EQ(FindProgram("tool"), dir.Sub("bin/tool"));
  EXPECT_EQ(FindProgram("plain"), "");  // not executable
  EXPECT_EQ(FindProgram("sub"), "");    // a directory is no program
  EXPECT_EQ(FindProgram("sh"), "");     // not in this PATH
  EXPECT_EQ(FindProgram("/bin/sh"), "/bin/sh");
  EXPECT_EQ(FindProgram(dir.Sub("bin/plain")), "");
  // Without PATH, a run starts from the shell's default directories and
  // never from the current one: CHECK finds what a run would start.
  std::string here;
  ASSERT_EQ(GetCurrentDir(&here), 0);
  ASSERT_EQ(SetCurrentDir(dir.Sub("bin")), 0);
  ASSERT_EQ(::unsetenv("PATH"), 0);
  EXPECT_EQ(FindProgram("tool"), "");
  const std::string sh = FindProgram("sh");
  EXPECT_TRUE(sh == "/usr/bin/sh" || sh == "/bin/sh") << sh;
  ASSERT_EQ(SetCurrentDir(here), 0);
  ASSERT_EQ(::setenv("PATH", old_path.c_str(), 1), 0);
  EXPECT_EQ(AccessError(dir.Sub("missing"), AccessWanted::kRead), ENOENT);
  EXPECT_EQ(AccessError(dir.Sub("bin"), AccessWanted::kReadWrite), 0);
}

}  // namespace
}  // namespace bundor
