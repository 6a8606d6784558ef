// The log on a file system that keeps the case of names.
#include <gtest/gtest.h>

#include <string>

#include "support/clock.h"
#include "support/log.h"
#include "support/log_testing.h"
#include "support/platform/platform.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

// On a file system that keeps case, asking for bundor.log finds BUNDOR.LOG, so the line is
// appended there and no second log is made.
TEST_F(LogTest, AppendsToLogInOtherCase) {
  WriteFile(dir_.Sub("BUNDOR.LOG"), "old\r\n");
  Log(dir_.Sub("bundor.log"), kMarkPack, "new");
  EXPECT_EQ("old\r\n" + WithLineEnds("p 03 Mar 09:05:07 BNDR new\n"),
            ReadFile(dir_.Sub("BUNDOR.LOG")));
  EXPECT_FALSE(testing::Exists(dir_.Sub("bundor.log")));
}

TEST_F(LogTest, LogFailureGivesTheSystemsReason) {
  testing::MakeDirs(dir_.Sub("dir.log"));
  const struct {
    std::string log;
    const char* reason;
  } cases[] = {
      {dir_.Sub("nodir/bundor.log"), "No such file or directory"},
      {dir_.Sub("dir.log"), "Is a directory"},
      {"/dev/full", "No space left on device"},
  };
  // /dev/full opens but its writes fail, so that reason comes from Close rather than from OpenLog.
  for (const auto& c : cases) {
    // Each case resets the once-per-run flag, or only the first failure would be told on the
    // console.
    ForgetLogFailureForTesting();
    EXPECT_EQ("! 09:05:07 Unable to write log file \"" + c.log +
                  "\": " + c.reason + WithLineEnds("\np 09:05:07 x\n"),
              Log(c.log, kMarkPack, "x"))
        << c.log;
  }
}

}  // namespace
}  // namespace bundor
