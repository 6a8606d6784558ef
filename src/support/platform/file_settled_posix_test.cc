// The rule for files whose writer the locked-file test cannot see, with a
// real second user.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "support/platform/platform.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

// Sets the modification time of `path` to `seconds` ago.
void SetAge(const std::string& path, int seconds) {
  struct timeval times[2];
  times[0].tv_sec = times[1].tv_sec = ::time(nullptr) - seconds;
  times[0].tv_usec = times[1].tv_usec = 0;
  ASSERT_EQ(0, ::utimes(path.c_str(), times));
}

// MayStillBeWritten(path) asked by the user nobody: 1 for yes, 0 for no.
int AskAsNobody(const std::string& path) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 ||
        ::setuid(65534) != 0) {
      ::_exit(99);
    }
    ::_exit(MayStillBeWritten(path) ? 1 : 0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(FileSettledTest, AnotherUsersFreshFileMayStillGrow) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to play two users";
  testing::ScopedTempDir dir;
  ASSERT_EQ(0, ::chmod(dir.path().c_str(), 0755));
  const std::string path = dir.Sub("growing.pkt");
  testing::WriteFile(path, "x");
  // Root's file, just written: nobody cannot tell whether root still
  // writes it.
  EXPECT_EQ(AskAsNobody(path), 1);
  SetAge(path, 11);
  EXPECT_EQ(AskAsNobody(path), 0);
  // Written before the clock was set back an hour.
  SetAge(path, -3600);
  EXPECT_EQ(AskAsNobody(path), 0);
  // Root itself, and the owner, see every writer.
  SetAge(path, 0);
  EXPECT_FALSE(MayStillBeWritten(path));
  ASSERT_EQ(0, ::chown(path.c_str(), 65534, 65534));
  EXPECT_EQ(AskAsNobody(path), 0);
}

}  // namespace
}  // namespace bundor
