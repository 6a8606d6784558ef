// The contract of the file classes, the same for every build: each build
// runs these cases against its own file primitives.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "support/platform/platform.h"
#include "support/platform/text_lines_testing.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::ReadFile;
using testing::ScopedTempDir;
using testing::WriteFile;

// Gives each test a fresh temporary directory; Sub builds paths inside it.
class FileClassesTest : public ::testing::Test {
 protected:
  std::string Sub(const std::string& name) const { return dir_.Sub(name); }

  ScopedTempDir dir_;
};

// Open is checked with EXPECT rather than ASSERT, so a failed open still returns the empty vector,
// because ReadLine returns false without state.
std::vector<std::string> ReadAllLines(const std::string& path) {
  TextFileReader reader;
  EXPECT_EQ(0, reader.Open(path));
  std::vector<std::string> lines;
  std::string line;
  while (reader.ReadLine(&line)) lines.push_back(line);
  return lines;
}

// Another program appending to the file meanwhile.
void AppendAsAnotherWriter(const std::string& path, const std::string& text) {
  // With app each write lands at the current end, and binary keeps the text as given.
  std::ofstream other(path, std::ios::app | std::ios::binary);
  ASSERT_TRUE(other.is_open());
  other << text;
}

TEST_F(FileClassesTest, TextFileReaderLineEnds) {
  // The file is rewritten for each case, and the case name marks any failure.
  for (const testing::LineEndCase& c : testing::LineEndCases()) {
    WriteFile(Sub("t.txt"), c.content);
    EXPECT_EQ(c.lines, ReadAllLines(Sub("t.txt"))) << c.name;
  }
}

TEST_F(FileClassesTest, TextFileReaderAcrossChunks) {
  // Lines that straddle the read chunks, with CR LF split between two of
  // them, must come out whole.
  std::string content;
  std::vector<std::string> expected;
  for (int i = 0; i < 20000; ++i) {
    std::string line = "line " + std::to_string(i) + std::string(i % 7, '.');
    expected.push_back(line);
    content += line + (i % 3 == 0 ? "\n" : "\r\n");
  }
  WriteFile(Sub("big.txt"), content);
  EXPECT_EQ(expected, ReadAllLines(Sub("big.txt")));
}

TEST_F(FileClassesTest, TextFileReaderAnyCaseMissingAndDirectory) {
  WriteFile(Sub("Config.CTL"), "one\r\n");
  // The file is opened under a lower-case name, so the reader must find it whatever the case.
  EXPECT_EQ(std::vector<std::string>{"one"}, ReadAllLines(Sub("config.ctl")));
  TextFileReader reader;
  EXPECT_NE(0, reader.Open(Sub("missing.ctl")));
  std::string line = "junk";
  EXPECT_FALSE(reader.ReadLine(&line));
  // After a failed open, ReadLine returns false and empties the line it was given.
  EXPECT_EQ("", line);
  // A directory is no text file.
  EXPECT_NE(0, reader.Open(dir_.path()));
  EXPECT_FALSE(reader.ReadLine(&line));
}

TEST_F(FileClassesTest, TextFileWriterCreatesTruncatesAndAppends) {
  // The old content is longer than the new, so a leftover tail would show if Create did not
  // truncate.
  WriteFile(Sub("new.flo"), "old content that is longer");
  TextFileWriter writer;
  ASSERT_EQ(0, writer.Create(Sub("new.flo")));
  ASSERT_EQ(0, writer.Write("^/out/b.su0"));
  ASSERT_EQ(0, writer.WriteLineEnd());
  ASSERT_EQ(0, writer.Sync());
  ASSERT_EQ(0, writer.Close());
  // WriteLineEnd writes kLineEnd, so the expected text goes through WithLineEnds.
  EXPECT_EQ(WithLineEnds("^/out/b.su0\n"), ReadFile(Sub("new.flo")));

  // Appending goes to the end, also after another program appended.
  ASSERT_EQ(0, writer.OpenAppend(Sub("new.flo")));
  ASSERT_EQ(0, writer.Write("second"));
  // The sync puts "second" in the file before the other writer appends "|x|"; the line end that
  // follows must then land after "|x|".
  ASSERT_EQ(0, writer.Sync());
  AppendAsAnotherWriter(Sub("new.flo"), "|x|");
  ASSERT_EQ(0, writer.WriteLineEnd());
  ASSERT_EQ(0, writer.Close());
  EXPECT_EQ(WithLineEnds("^/out/b.su0\nsecond|x|\n"), ReadFile(Sub("new.flo")));

  ASSERT_EQ(0, writer.Create(Sub("new.flo")));
  ASSERT_EQ(0, writer.Close());
  // Create empties an existing file even when nothing is written.
  EXPECT_EQ("", ReadFile(Sub("new.flo")));
  // After Close, Write and Sync report an error, and a second Close returns 0.
  EXPECT_NE(0, writer.Write("closed"));
  EXPECT_NE(0, writer.Sync());
  EXPECT_EQ(0, writer.Close());
}

TEST_F(FileClassesTest, TextFileWriterAppendNeedsExistingFile) {
  TextFileWriter writer;
  // OpenAppend fails on a missing file and must not create it.
  EXPECT_NE(0, writer.OpenAppend(Sub("log.txt")));
  EXPECT_FALSE(testing::Exists(Sub("log.txt")));
  // An existing file in another case is appended to, not doubled.
  WriteFile(Sub("LOG.TXT"), "one\r\n");
  ASSERT_EQ(0, writer.OpenAppend(Sub("log.txt")));
  // The CR LF written here appears unchanged in the bytes read back.
  EXPECT_EQ(0, writer.Write("two\r\n"));
  EXPECT_EQ(0, writer.Close());
  EXPECT_EQ("one\r\ntwo\r\n", ReadFile(Sub("LOG.TXT")));
  // A single entry shows that appending under the lower-case name made no second file.
  EXPECT_EQ(std::vector<std::string>{"LOG.TXT"}, testing::ListDir(dir_.path()));
}

TEST_F(FileClassesTest, TextFileWriterLargeOutputIsComplete) {
  TextFileWriter writer;
  ASSERT_EQ(0, writer.Create(Sub("big.txt")));
  std::string expected;
  // Thirty thousand small writes before one Close check that nothing is lost or reordered on the
  // way to the file.
  for (int i = 0; i < 30000; ++i) {
    std::string line = "entry " + std::to_string(i);
    ASSERT_EQ(0, writer.Write(line));
    ASSERT_EQ(0, writer.WriteLineEnd());
    expected += line + kLineEnd;
  }
  EXPECT_EQ(0, writer.Close());
  EXPECT_EQ(expected, ReadFile(Sub("big.txt")));
}

TEST_F(FileClassesTest, ByteFileReadsAtPositions) {
  // Ten bytes in all: a four-byte header followed by "456789".
  WriteFile(Sub("Bundle.SU0"), std::string("PK\x03\x04") + "456789");
  ByteFile file;
  EXPECT_FALSE(file.IsOpen());
  ASSERT_EQ(0, file.Open(Sub("bundle.su0"), ByteFile::Mode::kReadShared));
  EXPECT_TRUE(file.IsOpen());
  EXPECT_EQ(10, file.Size());
  struct Case {
    int64_t position;
    int32_t count;
    std::string bytes;
  } cases[] = {
      {0, 4, std::string("PK\x03\x04")},
      {6, 4, "6789"},
      {8, 16, "89"},
      {10, 4, ""},
      {100, 4, ""},
      {3, 0, ""},
  };
  for (const Case& c : cases) {
    // The buffer is zeroed and got starts at -1, so each case shows that ReadAt sets got itself.
    char buffer[16] = {};
    int32_t got = -1;
    EXPECT_EQ(0, file.ReadAt(c.position, buffer, c.count, &got)) << c.position;
    EXPECT_EQ(c.bytes, std::string(buffer, got)) << c.position;
  }
  int32_t got = 0;
  char byte;
  // A negative position or count is an error.
  EXPECT_NE(0, file.ReadAt(-1, &byte, 1, &got));
  EXPECT_NE(0, file.ReadAt(0, &byte, -1, &got));
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  // A closed file has size -1 and refuses reads.
  EXPECT_EQ(-1, file.Size());
  EXPECT_NE(0, file.ReadAt(0, &byte, 1, &got));
  EXPECT_NE(0, file.Open(Sub("none"), ByteFile::Mode::kReadShared));
  // A failed Open leaves the file closed.
  EXPECT_FALSE(file.IsOpen());
}

TEST_F(FileClassesTest, ExclusiveOpenDeniesThisProcessesOwnReader) {
  WriteFile(Sub("b.su0"), "packet");
  ByteFile exclusive;
  ASSERT_EQ(0,
            exclusive.Open(Sub("B.SU0"), ByteFile::Mode::kReadWriteExclusive));
  exclusive.Close();
  ByteFile reader;
  ASSERT_EQ(0, reader.Open(Sub("b.su0"), ByteFile::Mode::kReadShared));
  // The failed Open closes exclusive first and leaves it closed, while this process's own shared
  // reader holds the file.
  EXPECT_NE(0,
            exclusive.Open(Sub("b.su0"), ByteFile::Mode::kReadWriteExclusive));
  EXPECT_FALSE(exclusive.IsOpen());
  reader.Close();
  EXPECT_EQ(0,
            exclusive.Open(Sub("b.su0"), ByteFile::Mode::kReadWriteExclusive));
  exclusive.Close();
  // Opening and closing exclusively leaves the content unchanged.
  EXPECT_EQ("packet", ReadFile(Sub("b.su0")));
}

}  // namespace
}  // namespace bundor
