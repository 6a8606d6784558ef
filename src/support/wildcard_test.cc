/*
 * Tests WildcardMatch three ways: fixed cases, agreement with a slow recursive matcher on random
 * short texts, and long masks with many stars that unbounded backtracking could not finish. The
 * recursive matcher defines the expected result for every non-empty name.
 */
#include "support/wildcard.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace bundor {
namespace {

// The cases cover the empty-name rules, repeated stars, '?' against too few characters, exact
// case, and names holding '*', '?' or a backslash.
TEST(WildcardTest, Cases) {
  struct {
    const char* name;
    const char* mask;
    bool expected;
  } cases[] = {
      {"A.PKT", "*.PKT", true},
      {".PKT", "*.PKT", true},
      {"A.PKT1", "*.PKT", false},
      {"B.SU0", "?.SU?", true},
      {"BB.SU0", "?.SU?", false},
      {".SU0", "?.SU?", false},
      {"", "*", false},
      {"", "", true},
      {"A", "", false},
      {"", "?", false},
      {"AB", "A**B", true},
      {"AXYB", "A**B", true},
      {"AB", "A*B", true},
      {"AXYB", "A*B", true},
      {"AXYC", "A**B", false},
      {"AA", "*A*A", true},
      {"BABA", "*A*A", true},
      {"AAB", "*A*A", false},
      {"A", "*", true},
      {"ANYTHING.AT.ALL", "*", true},
      {"ABC", "ABC", true},
      {"ABC", "ABD", false},
      {"ABCD", "ABC", false},
      {"ABC", "ABCD", false},
      {"ABC", "A?C", true},
      {"AC", "A?C", false},
      {"ABC", "???", true},
      {"ABC", "????", false},
      {"ABC", "*C", true},
      {"ABC", "*B", false},
      {"ABC", "A*", true},
      {"ABC", "B*", false},
      {"ABC", "ABC*", true},
      {"ABC", "*ABC", true},
      {"ABC", "*?", true},
      {"MISSISSIPPI", "M*SS*PI", true},
      {"MISSISSIPPI", "M*ISS*ISS*I", true},
      {"MISSISSIPPI", "M*ISS*ISS*ISS*I", false},
      {"0001ABCD.MO0", "0001*.MO?", true},
      {"0001ABCD.MO0", "*.TU?", false},
      {"A\\B.SU0", "A\\*", true},
      {"A.B", "A?B", true},
      {"a.pkt", "*.PKT", false},
      {"*", "*", true},
      {"?", "?", true},
      {"X", "*?*", true},
      {"", "**", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WildcardMatch(c.name, c.mask), c.expected)
        << "name [" << c.name << "] mask [" << c.mask << "]";
  }
}

// A reference matcher that tries every way a star can split the name; slow
// but plainly right, for short texts only.
bool ReferenceMatch(const std::string& name, size_t n, const std::string& mask,
                    size_t m) {
  // When the mask is used up, it matches only if the name is used up too.
  if (m == mask.size()) return n == name.size();
  if (mask[m] == '*') {
    // A star tries every split from taking nothing up to taking the rest of the name, so each way
    // of dividing the name is tried.
    for (size_t k = n; k <= name.size(); ++k) {
      if (ReferenceMatch(name, k, mask, m + 1)) return true;
    }
    return false;
  }
  // A '?' or a literal needs one more character of the name.
  if (n == name.size()) return false;
  if (mask[m] != '?' && mask[m] != name[n]) return false;
  return ReferenceMatch(name, n + 1, mask, m + 1);
}

TEST(WildcardTest, AgreesWithReferenceOnRandomTexts) {
  // A fixed seed gives the same texts in every run, so a failure repeats.
  std::mt19937 random(12345);
  const std::string name_chars = "AB.";
  const std::string mask_chars = "AB.*?";
  for (int round = 0; round < 20000; ++round) {
    // Names and masks have 0 to 6 characters from small alphabets, so every mix of stars, '?' and
    // literals occurs often.
    std::string name(random() % 7, ' ');
    for (char& c : name) c = name_chars[random() % name_chars.size()];
    std::string mask(random() % 7, ' ');
    for (char& c : mask) c = mask_chars[random() % mask_chars.size()];
    // An empty name takes WildcardMatch's own rule, matching only the empty mask; the reference
    // would also match it with "*".
    bool expected =
        !name.empty() ? ReferenceMatch(name, 0, mask, 0) : mask.empty();
    ASSERT_EQ(WildcardMatch(name, mask), expected)
        << "name [" << name << "] mask [" << mask << "]";
  }
}

// A matcher that backtracks without bound never finishes these (the
// test's time limit ends it); how fast they are is no business of a test.
TEST(WildcardTest, PathologicalMasksAreAnswered) {
  // 255 is the longest text the program keeps.
  const std::string long_name(255, 'A');
  std::string stars_then_b;
  // Thirty "*A" pairs then "*B": the name has no B, so every split of the stars fails.
  for (int i = 0; i < 30; ++i) stars_then_b += "*A";
  stars_then_b += "*B";
  std::string thirty_stars(30, '*');
  std::string interleaved;
  // Sixty "*?A" groups need at least 120 characters, which the 255 A's provide.
  for (int i = 0; i < 60; ++i) interleaved += "*?A";
  interleaved += "*";

  EXPECT_FALSE(WildcardMatch(long_name, stars_then_b));
  EXPECT_TRUE(WildcardMatch(long_name, thirty_stars));
  EXPECT_TRUE(WildcardMatch(long_name, thirty_stars + "A"));
  EXPECT_FALSE(WildcardMatch(long_name, thirty_stars + "B" + thirty_stars));
  EXPECT_TRUE(WildcardMatch(long_name, interleaved));
  // The name ends in B and the mask in C, so the match fails.
  EXPECT_FALSE(WildcardMatch(long_name + "B", interleaved + "C"));
  // The mask ends in "B" followed only by '*' and '?', and the name holds no B.
  EXPECT_FALSE(WildcardMatch(long_name, interleaved + "?B*?"));
  // substr(0, 58) keeps twenty-nine "*A" pairs; the added "B*" needs a B the name lacks.
  EXPECT_FALSE(WildcardMatch(long_name, stars_then_b.substr(0, 58) + "B*"));
}

}  // namespace
}  // namespace bundor
