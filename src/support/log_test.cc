#include "support/log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/clock.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::ReadFile;
using testing::ScopedTempDir;
using testing::WriteFile;

// Sends standard output to a file while the object lives.
class CapturedStdout {
 public:
  explicit CapturedStdout(const std::string& path) : path_(path) {
    std::fflush(stdout);
    saved_ = dup(1);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    close(fd);
  }
  ~CapturedStdout() { Restore(); }
  // Puts standard output back and gives what was written.
  std::string Text() {
    Restore();
    return ReadFile(path_);
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    dup2(saved_, 1);
    close(saved_);
    saved_ = -1;
  }

  std::string path_;
  int saved_ = -1;
};

// Logs with a clock that stands at 09:05:07 on Tuesday 3 March 2026.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetClockForTesting(
        [] {
          LocalDate date;
          date.year = 2026;
          date.month = 3;
          date.day = 3;
          date.day_of_week = 2;
          return date;
        },
        [] {
          LocalTime time;
          time.hour = 9;
          time.minute = 5;
          time.second = 7;
          return time;
        });
  }
  void TearDown() override { SetClockForTesting(nullptr, nullptr); }

  // Logs one line and gives the console output.
  std::string Log(const std::string& log_file, char mark,
                  const std::string& message) {
    CapturedStdout console(dir_.Sub("console.txt"));
    LogLine(log_file, mark, message);
    return console.Text();
  }

  ScopedTempDir dir_;
};

TEST_F(LogTest, FileAndConsoleLines) {
  struct Case {
    char mark;
    std::string message;
    std::string file_line;
    std::string console_line;
  } cases[] = {
      {kMarkPack, "Packing for 2:5020/1@fidonet",
       "p 03 Mar 09:05:07 BNDR Packing for 2:5020/1@fidonet\r\n",
       "p 09:05:07 Packing for 2:5020/1@fidonet\r\n"},
      {kMarkUnpack, "02bc0001.su0 (ZIP)",
       "u 03 Mar 09:05:07 BNDR 02bc0001.su0 (ZIP)\r\n",
       "u 09:05:07 02bc0001.su0 (ZIP)\r\n"},
      {kMarkError, "rc=#2", "! 03 Mar 09:05:07 BNDR rc=#2\r\n",
       "! 09:05:07 rc=#2\r\n"},
      {kMarkPack, "", "\r\n", "\r\n"},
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
  EXPECT_EQ(
      "x 01 Jan 00:00:00 OTHR line of another program\r\n"
      "p 03 Mar 09:05:07 BNDR one\r\n"
      "u 03 Mar 09:05:07 BNDR two\r\n",
      ReadFile(log));
}

TEST_F(LogTest, LogInMissingDirectoryStillWritesConsole) {
  std::string log = dir_.Sub("nodir/bundor.log");
  EXPECT_EQ("p 09:05:07 Nothing to pack.\r\n",
            Log(log, kMarkPack, "Nothing to pack."));
  EXPECT_FALSE(testing::Exists(dir_.Sub("nodir")));
}

TEST_F(LogTest, UnwritableLogStillWritesConsole) {
  // A directory in place of the log, and a full disk: both lose only the
  // file line.
  std::string log = dir_.Sub("bundor.log");
  testing::MakeDirs(log);
  EXPECT_EQ("u 09:05:07 Nothing to unpack.\r\n",
            Log(log, kMarkUnpack, "Nothing to unpack."));
  EXPECT_EQ("u 09:05:07 x\r\n", Log("/dev/full", kMarkUnpack, "x"));
}

TEST_F(LogTest, NoLogFileWritesOnlyConsole) {
  EXPECT_EQ("p 09:05:07 only here\r\n", Log("", kMarkPack, "only here"));
  EXPECT_EQ((std::vector<std::string>{"console.txt"}),
            testing::ListDir(dir_.path()));
}

}  // namespace
}  // namespace bundor
