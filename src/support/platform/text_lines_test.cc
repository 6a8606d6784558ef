#include "support/platform/text_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/platform/text_lines_testing.h"

namespace bundor {
namespace {

// Hands out `data` in pieces of at most `piece` bytes, as a slow pipe or a
// file read in small chunks would; then reports `end` (0 or an error).
TextLineSplitter::ReadFunction Source(std::string data, size_t piece,
                                      int64_t end = 0) {
  size_t offset = 0;
  return
      [data, piece, end, offset](char* buffer, size_t size) mutable -> int64_t {
        if (offset == data.size()) return end;
        size_t n = std::min({piece, size, data.size() - offset});
        std::memcpy(buffer, data.data() + offset, n);
        offset += n;
        return static_cast<int64_t>(n);
      };
}

std::vector<std::string> Split(const std::string& data, size_t piece,
                               int64_t end = 0) {
  TextLineSplitter splitter(Source(data, piece, end));
  std::vector<std::string> lines;
  std::string line;
  while (splitter.ReadLine(&line)) lines.push_back(line);
  // The end stays the end.
  EXPECT_FALSE(splitter.ReadLine(&line));
  EXPECT_EQ("", line);
  return lines;
}

TEST(TextLineSplitterTest, LineEndsInEveryPieceSize) {
  // Piece sizes of 1 and 2 put every CR LF across two reads somewhere.
  for (size_t piece : {1u, 2u, 3u, 7u, 100000u}) {
    for (const testing::LineEndCase& c : testing::LineEndCases()) {
      EXPECT_EQ(c.lines, Split(c.content, piece))
          << c.name << ", pieces of " << piece;
    }
  }
}

TEST(TextLineSplitterTest, ReadErrorEndsTheFile) {
  EXPECT_EQ(std::vector<std::string>({"a", "partial"}),
            Split("a\r\npartial", 4, -5));
  EXPECT_EQ(std::vector<std::string>{}, Split("", 4, -1));
}

TEST(TextLineSplitterTest, LargeInputSplitsExactly) {
  std::string data;
  std::vector<std::string> expected;
  for (int i = 0; i < 30000; ++i) {
    std::string line = "line " + std::to_string(i);
    expected.push_back(line);
    data += line + (i % 2 == 0 ? "\r\n" : "\n");
  }
  EXPECT_EQ(expected, Split(data, 4093));
}

}  // namespace
}  // namespace bundor
