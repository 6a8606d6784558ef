#include "support/log.h"

#include <gtest/gtest.h>

#include <string>

#include "support/clock.h"
#include "support/log_testing.h"
#include "support/platform/platform.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

TEST_F(LogTest, FileAndConsoleLines) {
  struct Case {
    char mark;
    std::string message;
    std::string file_line;
    std::string console_line;
  } cases[] = {
      {kMarkPack, "Packing for 2:5020/1@fidonet",
       WithLineEnds("p 03 Mar 09:05:07 BNDR Packing for 2:5020/1@fidonet\n"),
       WithLineEnds("p 09:05:07 Packing for 2:5020/1@fidonet\n")},
      {kMarkUnpack, "02bc0001.su0 (ZIP)",
       WithLineEnds("u 03 Mar 09:05:07 BNDR 02bc0001.su0 (ZIP)\n"),
       WithLineEnds("u 09:05:07 02bc0001.su0 (ZIP)\n")},
      {kMarkError, "rc=#2", WithLineEnds("! 03 Mar 09:05:07 BNDR rc=#2\n"),
       WithLineEnds("! 09:05:07 rc=#2\n")},
      {kMarkPack, "", kLineEnd, kLineEnd},
      // Control characters of names chosen by others never split a line.
      {kMarkUnpack, "a\nu 12:00:00 b\r.mo0\t\x7F\x01: x",
       "u 03 Mar 09:05:07 BNDR a\\x0Au 12:00:00 b\\x0D.mo0\\x09\\x7F\\x01: " +
           WithLineEnds("x\n"),
       WithLineEnds(
           "u 09:05:07 a\\x0Au 12:00:00 b\\x0D.mo0\\x09\\x7F\\x01: x\n")},
      {kMarkError, "C:\\IN\\\xE4.MO0",
       WithLineEnds("! 03 Mar 09:05:07 BNDR C:\\IN\\\xE4.MO0\n"),
       WithLineEnds("! 09:05:07 C:\\IN\\\xE4.MO0\n")},
  };
  for (const Case& c : cases) {
    std::string log = dir_.Sub("bundor.log");
    unlink(log.c_str());
    EXPECT_EQ(c.console_line, Log(log, c.mark, c.message)) << c.message;
    EXPECT_EQ(c.file_line, ReadFile(log)) << c.message;
  }
}

TEST_F(LogTest, AppendsToExistingLog) {
  std::string log = dir_.Sub("bundor.log");
  WriteFile(log, "x 01 Jan 00:00:00 OTHR line of another program\r\n");
  Log(log, kMarkPack, "one");
  Log(log, kMarkUnpack, "two");
  EXPECT_EQ("x 01 Jan 00:00:00 OTHR line of another program\r\n" +
                WithLineEnds("p 03 Mar 09:05:07 BNDR one\n") +
                WithLineEnds("u 03 Mar 09:05:07 BNDR two\n"),
            ReadFile(log));
}

// The console line that tells why the log file cannot be written, without
// the system's reason, which each platform words itself.
std::string LogFailurePrefix(const std::string& log) {
  return "! 09:05:07 Unable to write log file \"" + log + "\": ";
}

// Checks that `console` is the failure line for `log` followed by `line`.
void ExpectFailureThen(const std::string& console, const std::string& log,
                       const std::string& line) {
  const std::string prefix = LogFailurePrefix(log);
  ASSERT_GT(console.size(), prefix.size() + line.size()) << console;
  EXPECT_EQ(console.substr(0, prefix.size()), prefix) << console;
  EXPECT_EQ(console.substr(console.size() - line.size()), line) << console;
  const std::string reason = console.substr(
      prefix.size(), console.size() - prefix.size() - line.size());
  EXPECT_GT(reason.size(), 2u) << console;
  EXPECT_EQ(reason.find_first_of("\r\n"),
            reason.size() - std::string(kLineEnd).size())
      << console;
}

TEST_F(LogTest, LogInMissingDirectoryIsToldOnceAndConsoleStillWritten) {
  std::string log = dir_.Sub("nodir/bundor.log");
  ExpectFailureThen(Log(log, kMarkPack, "Nothing to pack."), log,
                    WithLineEnds("p 09:05:07 Nothing to pack.\n"));
  // Once per run: the next lines go to the console alone, without a word.
  EXPECT_EQ(WithLineEnds("u 09:05:07 next\n"), Log(log, kMarkUnpack, "next"));
  EXPECT_FALSE(testing::Exists(dir_.Sub("nodir")));
}

TEST_F(LogTest, UnwritableLogIsToldAndConsoleStillWritten) {
  // A directory in place of the log, and a full disk: both lose only the
  // file line, and say why.
  std::string log = dir_.Sub("bundor.log");
  testing::MakeDirs(log);
  ExpectFailureThen(Log(log, kMarkUnpack, "Nothing to unpack."), log,
                    WithLineEnds("u 09:05:07 Nothing to unpack.\n"));
  ForgetLogFailureForTesting();
  ExpectFailureThen(Log("/dev/full", kMarkUnpack, "x"), "/dev/full",
                    WithLineEnds("u 09:05:07 x\n"));
}

TEST_F(LogTest, NoLogFileWritesOnlyConsole) {
  EXPECT_EQ(WithLineEnds("p 09:05:07 only here\n"),
            Log("", kMarkPack, "only here"));
  EXPECT_EQ((std::vector<std::string>{"console.txt"}),
            testing::ListDir(dir_.path()));
}

}  // namespace
}  // namespace bundor
