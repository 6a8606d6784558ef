// Erasing groups of files on POSIX: the errors are the system's own, and
// the interrupts stay with the calling thread as they were.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/platform/platform.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::ScopedTempDir;
using testing::WriteFile;

TEST(EraseGroupsPosixTest, ErrorsAreTheSystemsOwn) {
  ScopedTempDir dir;
  WriteFile(dir.Sub("file"), "x");
  ASSERT_EQ(0, CreateDir(dir.Sub("dir")));
  const std::vector<ErasedGroup> results =
      EraseGroups({{dir.Sub("missing"), dir.Sub("file")}, {dir.Sub("dir")}});
  ASSERT_EQ(2u, results.size());
  EXPECT_EQ(ENOENT, results[0].error);
  EXPECT_EQ(0u, results[0].erased);
  EXPECT_EQ(EISDIR, results[1].error);
}

// The caller's signal mask is as it was, whether or not helpers ran.
TEST(EraseGroupsPosixTest, TheCallersSignalMaskStays) {
  ScopedTempDir dir;
  sigset_t before;
  ASSERT_EQ(0, pthread_sigmask(SIG_SETMASK, nullptr, &before));
  std::vector<std::vector<std::string>> groups;
  for (int i = 0; i < 10; ++i) {
    groups.push_back({dir.Sub(std::to_string(i))});
    WriteFile(groups.back().front(), "x");
  }
  EraseGroups(groups);
  sigset_t after;
  ASSERT_EQ(0, pthread_sigmask(SIG_SETMASK, nullptr, &after));
  for (int s : {SIGINT, SIGTERM, SIGHUP}) {
    EXPECT_EQ(sigismember(&before, s), sigismember(&after, s)) << s;
  }
}

}  // namespace
}  // namespace bundor
