/*
 * Checks that ErrorTail joins bytes that arrive in pieces, drops blank lines and line ends, and
 * stays bounded however much is written.
 */
#include "support/platform/error_tail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bundor {
namespace {

TEST(ErrorTailTest, KeepsTheLastNonEmptyLinesWithoutTheirEnds) {
  ErrorTail tail;
  EXPECT_TRUE(tail.Lines().empty());
  // This text has six non-empty lines and one blank line; only the last five are kept, so "one" is
  // dropped.
  const std::string text = "one\r\n\ntwo\nthree\r\nfour\nfive\nsix";
  // Bytes arrive in pieces that split lines.
  for (char c : text) tail.Add(&c, 1);
  EXPECT_EQ(tail.Lines(),
            (std::vector<std::string>{"two", "three", "four", "five", "six"}));
}

TEST(ErrorTailTest, IsBoundedHoweverMuchIsWritten) {
  ErrorTail tail;
  const std::string long_line(100000, 'x');
  tail.Add(long_line.data(), long_line.size());
  tail.Add("\nlast\n", 6);
  const std::vector<std::string> lines = tail.Lines();
  // The 100000 x's are trimmed to 4096, and then to 4090 once "\nlast\n" arrives; that line is cut
  // to 200 x's plus "...".
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(ErrorTail::kMaxLineLength, 'x') + "...");
  EXPECT_EQ(lines[1], "last");
  for (int i = 0; i < 100000; ++i) tail.Add("line\n", 5);
  // The 500000 bytes leave about 819 lines in the 4096 kept bytes, but Lines still returns five.
  EXPECT_EQ(tail.Lines().size(), ErrorTail::kMaxLines);
}

}  // namespace
}  // namespace bundor
