// The log on a file system that keeps the case of names.
#include <gtest/gtest.h>

#include <string>

#include "support/clock.h"
#include "support/log.h"
#include "support/log_testing.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

TEST_F(LogTest, AppendsToLogInOtherCase) {
  WriteFile(dir_.Sub("BUNDOR.LOG"), "old\r\n");
  Log(dir_.Sub("bundor.log"), kMarkPack, "new");
  EXPECT_EQ("old\r\np 03 Mar 09:05:07 BNDR new\r\n",
            ReadFile(dir_.Sub("BUNDOR.LOG")));
  EXPECT_FALSE(testing::Exists(dir_.Sub("bundor.log")));
}

}  // namespace
}  // namespace bundor
