/*
 * Drives PendingWrites against a fake file that keeps each write as a separate string. The tests
 * check when bytes reach the file, and that the first failure code is returned by every later Add,
 * Flush and Fail.
 */
#include "support/platform/text_writes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bundor {
namespace {

// A file that records each write it is given, and fails from a given write
// on.
struct RecordingFile {
  std::vector<std::string> writes;
  int fail_from = -1;  // index of the first failing write, -1 for never

  PendingWrites::WriteFunction Function() {
    return [this](const char* data, size_t size) {
      // The write fails once the count of recorded writes reaches fail_from; a failed write
      // records nothing, so with fail_from 0 every write fails and writes stays empty.
      if (fail_from >= 0 && static_cast<int>(writes.size()) >= fail_from) {
        return 28;  // any error code
      }
      writes.emplace_back(data, size);
      return 0;
    };
  }
};

TEST(PendingWritesTest, GathersUntilTheChunkSizeThenWritesAtOnce) {
  RecordingFile file;
  PendingWrites writes(file.Function());
  EXPECT_EQ(0, writes.Add("line\r\n"));
  EXPECT_TRUE(file.writes.empty());
  const std::string big(64 * 1024, 'x');
  // The 6 bytes kept plus 65536 reach the chunk size, so Add flushes both as a single write.
  EXPECT_EQ(0, writes.Add(big));
  ASSERT_EQ(1u, file.writes.size());
  EXPECT_EQ("line\r\n" + big, file.writes[0]);
  EXPECT_EQ(0, writes.Add("tail"));
  EXPECT_EQ(0, writes.Flush());
  EXPECT_EQ((std::vector<std::string>{"line\r\n" + big, "tail"}), file.writes);
  // Nothing kept: nothing written.
  EXPECT_EQ(0, writes.Flush());
  EXPECT_EQ(2u, file.writes.size());
}

TEST(PendingWritesTest, TheFirstFailureStaysAndIsReportedByEveryCall) {
  RecordingFile file;
  file.fail_from = 0;
  PendingWrites writes(file.Function());
  // Add only keeps the text, so the failure shows first at the Flush that hands it to the file.
  EXPECT_EQ(0, writes.Add("lost"));
  EXPECT_EQ(28, writes.Flush());
  EXPECT_EQ(28, writes.Add("more"));
  // The earlier 28 is kept, so Fail's 5 is ignored.
  EXPECT_EQ(28, writes.Fail(5));
  EXPECT_EQ(28, writes.Flush());
  EXPECT_TRUE(file.writes.empty());
}

TEST(PendingWritesTest, FailureOfTheFileBeyondTheWritesIsKept) {
  RecordingFile file;
  PendingWrites writes(file.Function());
  EXPECT_EQ(0, writes.Add("kept"));
  EXPECT_EQ(0, writes.Flush());
  // With no earlier failure, Fail records 5 and every later call returns it without writing again.
  EXPECT_EQ(5, writes.Fail(5));
  EXPECT_EQ(5, writes.Add("after"));
  EXPECT_EQ(5, writes.Flush());
  EXPECT_EQ(std::vector<std::string>{"kept"}, file.writes);
}

}  // namespace
}  // namespace bundor
