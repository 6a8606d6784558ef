// Flag files and processes on POSIX: dead and foreign processes, a second
// remover at the same time, and readers that watch a flag appear.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "support/platform/platform.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::Exists;
using testing::ReadFile;
using testing::ScopedTempDir;
using testing::WriteFile;

bool Always(const std::string&) { return true; }

TEST(ProcessPosixTest, EndedProcessIsGoneAndOthersExist) {
  EXPECT_FALSE(ProcessMayExist(testing::DeadProcessId()));
  // Process 1 always exists; without privileges kill() says EPERM.
  EXPECT_TRUE(ProcessMayExist(1));
  EXPECT_TRUE(ProcessMayExist(getppid()));
}

class FlagFilePosixTest : public ::testing::Test {
 protected:
  ScopedTempDir dir_;
  const std::string flag_ = dir_.Sub("139c0002.bsy");
};

TEST_F(FlagFilePosixTest, ANameInAnotherCaseIsTaken) {
  WriteFile(dir_.Sub("139C0002.BSY"), "");
  EXPECT_EQ(EEXIST, CreateFileWithContent(flag_, "1\n"));
  EXPECT_FALSE(Exists(flag_));
  EXPECT_EQ("", ReadFile(dir_.Sub("139C0002.BSY")));
}

// The flag appears whole: a reader that looks again and again while it is
// created and removed never finds it empty.
TEST_F(FlagFilePosixTest, ReadersNeverSeeTheFlagEmpty) {
  const pid_t reader = fork();
  if (reader == 0) {
    for (;;) {
      const int fd = open(flag_.c_str(), O_RDONLY);
      if (fd < 0) continue;
      char c;
      const ssize_t n = read(fd, &c, 1);
      close(fd);
      if (n == 0) _exit(1);
    }
  }
  for (int i = 0; i < 2000; ++i) {
    ASSERT_EQ(0, CreateFileWithContent(flag_, "12345\n"));
    ASSERT_EQ(0, unlink(flag_.c_str()));
  }
  int status = 0;
  // Still reading means it never saw an empty flag.
  EXPECT_EQ(0, waitpid(reader, &status, WNOHANG));
  kill(reader, SIGKILL);
  waitpid(reader, &status, 0);
}

TEST_F(FlagFilePosixTest, ANameThatMeansAnotherFileMeanwhileStays) {
  WriteFile(flag_, "old\n");
  WriteFile(dir_.Sub("new"), "new\n");
  EXPECT_FALSE(RemoveFileIfApproved(flag_, [this](const std::string&) {
    // Somebody else removes the flag and makes a new one meanwhile.
    EXPECT_EQ(0, rename(dir_.Sub("new").c_str(), flag_.c_str()));
    return true;
  }));
  EXPECT_EQ("new\n", ReadFile(flag_));
}

TEST_F(FlagFilePosixTest, ALinkIsNeverRemoved) {
  WriteFile(dir_.Sub("target"), "1\n");
  ASSERT_EQ(0, symlink("target", flag_.c_str()));
  EXPECT_FALSE(RemoveFileIfApproved(flag_, Always));
  EXPECT_TRUE(Exists(flag_));
  EXPECT_TRUE(Exists(dir_.Sub("target")));
}

// While one process removes a flag, a second one that tries leaves it; once
// the first has died, its hold on the flag is gone.
TEST_F(FlagFilePosixTest, OneRemoverAtATimeAndNoneAfterDeath) {
  WriteFile(flag_, "1\n");
  int ready[2];
  ASSERT_EQ(0, pipe(ready));
  const pid_t holder = fork();
  if (holder == 0) {
    const int fd = open(flag_.c_str(), O_RDWR);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fd < 0 || fcntl(fd, F_SETLK, &lock) != 0) _exit(1);
    (void)!write(ready[1], "x", 1);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char c;
  ASSERT_EQ(1, read(ready[0], &c, 1));
  close(ready[0]);
  EXPECT_FALSE(RemoveFileIfApproved(flag_, Always));
  EXPECT_TRUE(Exists(flag_));
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_TRUE(RemoveFileIfApproved(flag_, Always));
  EXPECT_FALSE(Exists(flag_));
}

}  // namespace
}  // namespace bundor
