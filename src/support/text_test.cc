/*
 * Checks the text helpers at their limits: the 255-character cut, every byte of both case tables,
 * spaces-only trimming, case-blind replacement that never rescans inserted text, word splitting on
 * runs of delimiters, and padding. Table-driven cases print their input on failure.
 */
#include "support/text.h"

#include <gtest/gtest.h>

#include <string>

namespace bundor {
namespace {

// Builds a string from byte values, so bytes from 0x80 up can be written as numbers.
std::string Bytes(std::initializer_list<unsigned> values) {
  std::string result;
  for (unsigned v : values) result += static_cast<char>(v);
  return result;
}

TEST(TextTest, CutTextKeepsFirst255) {
  EXPECT_EQ(CutText(""), "");
  EXPECT_EQ(CutText(std::string(255, 'a')), std::string(255, 'a'));
  std::string long_text = std::string(255, 'a') + "bcd";
  EXPECT_EQ(CutText(long_text), std::string(255, 'a'));
}

TEST(TextTest, CaseTableEdgeCharacters) {
  // 0xA0 and 0xE5 fall in the two lower-case ranges; 0xF1 pairs with 0xF0, which stays.
  EXPECT_EQ(UpperString(Bytes({0xA0, 0xE5, 0xF1, 0xF0})),
            Bytes({0x80, 0x95, 0xF0, 0xF0}));
  EXPECT_EQ(LowerString(Bytes({0x8F, 0x9F, 0xF0})), Bytes({0xAF, 0xEF, 0xF1}));
  // 0xB3 and '?' lie outside every range and pass through both conversions.
  EXPECT_EQ(UpperString(Bytes({0xB3, 0x3F})), Bytes({0xB3, 0x3F}));
  EXPECT_EQ(LowerString(Bytes({0xB3, 0x3F})), Bytes({0xB3, 0x3F}));
  EXPECT_EQ(UpperString("abc xyz AZ 09.{}"), "ABC XYZ AZ 09.{}");
  EXPECT_EQ(LowerString("ABC XYZ az 09.[]"), "abc xyz az 09.[]");
}

// The whole table, byte by byte, against the ranges of code page 866.
TEST(TextTest, CaseTablesCoverEveryByte) {
  // The expected values are worked out here for all 256 bytes, so every byte left unchanged is
  // checked too.
  for (unsigned b = 0; b < 256; ++b) {
    unsigned up = b;
    if (b >= 0x61 && b <= 0x7A) up = b - 0x20;
    if (b >= 0xA0 && b <= 0xAF) up = b - 0x20;
    if (b >= 0xE0 && b <= 0xEF) up = b - 0x50;
    if (b == 0xF1) up = 0xF0;
    unsigned low = b;
    if (b >= 0x41 && b <= 0x5A) low = b + 0x20;
    if (b >= 0x80 && b <= 0x8F) low = b + 0x20;
    if (b >= 0x90 && b <= 0x9F) low = b + 0x50;
    if (b == 0xF0) low = 0xF1;
    char c = static_cast<char>(b);
    EXPECT_EQ(static_cast<unsigned char>(UpCaseChar(c)), up) << "byte " << b;
    EXPECT_EQ(static_cast<unsigned char>(LowCaseChar(c)), low) << "byte " << b;
  }
}

TEST(TextTest, TrimSpacesRemovesOnlySpaces) {
  struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"", ""},       {"   ", ""},        {"  a b  ", "a b"}, {"\tx ", "\tx"},
      {"x\t", "x\t"}, {"value", "value"}, {" \t ", "\t"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TrimSpaces(c.text), c.expected) << "[" << c.text << "]";
  }
}

TEST(TextTest, ReplaceCharChangesEveryOccurrence) {
  std::string text = "a\tb\t\tc";
  ReplaceChar(&text, '\t', ' ');
  EXPECT_EQ(text, "a b  c");
}

TEST(TextTest, ReplaceAllIgnoreCase) {
  struct {
    const char* text;
    const char* pattern;
    const char* replacement;
    const char* expected;
  } cases[] = {
      // Inserted text is never searched again for the same pattern.
      {"x %A %a", "%a", "%a1", "x %a1 %a1"},
      {"arc a %a %f", "%A", "/in/b.su0", "arc a /in/b.su0 %f"},
      {"%a%a%a", "%a", "", ""},
      {"%a%a", "%a", "%a%a", "%a%a%a%a"},
      {"no macros", "%a", "x", "no macros"},
      {"empty pattern", "", "x", "empty pattern"},
      {"%p", "%P", "Mixed Case", "Mixed Case"},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    ReplaceAllIgnoreCase(&text, c.pattern, c.replacement);
    EXPECT_EQ(text, c.expected)
        << c.text << " / " << c.pattern << " -> " << c.replacement;
  }
}

TEST(TextTest, ReplaceAllIgnoreCaseCutsAndStops) {
  // First replacement: 200 + 6 = 206 characters. Second, at 201: 201 + 200 + 3 = 404, cut to 255;
  // resume 401 is past 255, so the third "%a" is gone.
  std::string text = "%a %a %a";
  ReplaceAllIgnoreCase(&text, "%a", std::string(200, 'x'));
  // The second replacement runs past 255 characters: the text is cut and
  // the search ends because it would resume beyond the end.
  EXPECT_EQ(text, CutText(std::string(200, 'x') + " " + std::string(200, 'x')));
  EXPECT_EQ(text.size(), 255u);

  std::string exact = std::string(250, 'y') + "%a";
  // 250 + 5 = 255 fits exactly; resume 255 equals the size, so the search runs once more and finds
  // nothing.
  ReplaceAllIgnoreCase(&exact, "%a", "12345");
  EXPECT_EQ(exact, std::string(250, 'y') + "12345");
}

TEST(TextTest, ReplaceAllIgnoreCaseUsesCodePageCase) {
  // 0xA0 (lower-case A of code page 866) matches the pattern 0x80.
  std::string text = Bytes({'x', 0xA0, 'y'});
  ReplaceAllIgnoreCase(&text, Bytes({0x80}), "Z");
  EXPECT_EQ(text, "xZy");
}

TEST(TextTest, ExtractWordAndWordCount) {
  // Leading, trailing and repeated spaces make no empty words, so the text has two words.
  const std::string text = "  a   b  ";
  struct {
    int n;
    const char* expected;
  } cases[] = {{0, ""}, {1, "a"}, {2, "b"}, {3, ""}, {-1, ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractWord(c.n, text, " "), c.expected) << "word " << c.n;
  }
  EXPECT_EQ(WordCount(text, " "), 2);
  EXPECT_EQ(WordCount("    ", " "), 0);
  EXPECT_EQ(WordCount("", " "), 0);
  // ",," is one run of delimiters and the final "," ends the text, so "1,,2,3," has three words.
  EXPECT_EQ(WordCount("1,,2,3,", ","), 3);
  EXPECT_EQ(ExtractWord(3, "1,,2,3,", ","), "3");
  EXPECT_EQ(ExtractWord(2, "2:5020/1.5", ":/."), "5020");
  EXPECT_EQ(ExtractWord(4, "2:5020/1.5", ":/."), "5");
  // Only the characters given are delimiters, so a tab stays inside the word.
  EXPECT_EQ(ExtractWord(1, "a\tb", " "), "a\tb");
}

TEST(TextTest, WordCountOfLongestTexts) {
  std::string text;
  for (int i = 0; i < 128; ++i) text += "a ";
  // 128 copies of "a " make 256 characters; the cut drops only the final space, so all 128 words
  // remain.
  EXPECT_EQ(WordCount(CutText(text), " "), 128);
  // A longer text than any of the system's still gives at most 255.
  std::string oversized;
  for (int i = 0; i < 300; ++i) oversized += "a ";
  // 300 words are counted and capped at 255.
  EXPECT_EQ(WordCount(oversized, " "), 255);
}

TEST(TextTest, TextAfterSpaces) {
  struct {
    const char* text;
    int n;
    const char* expected;
  } cases[] = {
      {"KEY   value x", 1, "  value x"},
      {"KEY   value x", 0, "KEY   value x"},
      {"KEY value", 2, ""},
      {"KEY", 1, ""},
      {"KEY ", 1, ""},
      {"a b c", 2, "c"},
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextAfterSpaces(c.text, c.n), c.expected)
        << "[" << c.text << "] n=" << c.n;
  }
}

TEST(TextTest, PadLeftAndRight) {
  // Width 2 on "5" adds one '0'; a text at or past the width is returned as it is.
  EXPECT_EQ(PadLeft("5", '0', 2), "05");
  EXPECT_EQ(PadLeft("12", '0', 2), "12");
  EXPECT_EQ(PadLeft("123", '0', 2), "123");
  EXPECT_EQ(PadLeft("", ' ', 3), "   ");
  EXPECT_EQ(PadLeft("x", ' ', 0), "x");
  EXPECT_EQ(PadRight("ab", '.', 5), "ab...");
  EXPECT_EQ(PadRight("abcdef", '.', 5), "abcdef");
  // 255 is the largest width kept, so padding "" gives exactly 255 characters.
  EXPECT_EQ(PadRight("", ' ', 255).size(), 255u);
}

}  // namespace
}  // namespace bundor
