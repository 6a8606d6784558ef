// The fixture of the log tests: a clock that stands still and standard
// output captured in a file.
#ifndef BUNDOR_SUPPORT_LOG_TESTING_H_
#define BUNDOR_SUPPORT_LOG_TESTING_H_

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/clock.h"
#include "support/log.h"
#include "testing/test_util.h"

namespace bundor {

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
    ForgetLogFailureForTesting();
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

}  // namespace bundor

#endif  // BUNDOR_SUPPORT_LOG_TESTING_H_
