/*
 * Checks the number helpers of numbers.h against tables of inputs and expected results. The tables
 * cover accepted and rejected parse syntax, the low-byte wrap of ParseByte, decimal grouping at
 * sign and width edges, every hexadecimal width, and CRC-32 values including the lack of a final
 * inversion.
 */
#include "support/numbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace bundor {
namespace {

TEST(NumbersTest, ParseIntAccepts) {
  struct {
    const char* text;
    int32_t expected;
  } cases[] = {
      {"", 0},
      {"12", 12},
      {" 12", 12},
      {"   -7", -7},
      {"+5", 5},
      {"0", 0},
      {"007", 7},
      {"$1F", 31},
      {"$1f", 31},
      {"-$10", -16},
      {"+$a", 10},
      {"$FFFFFFFF", -1},
      {"$7FFFFFFF", 2147483647},
      {"$80000000", INT32_MIN},
      {"-$80000000", INT32_MIN},
      {"$00000001", 1},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"00000000002147483647", 2147483647},
      {"70000", 70000},
  };
  for (const auto& c : cases) {
    // The preset value is not 0, so the test notices a success that fails to write its result.
    int32_t value = 12345;
    EXPECT_TRUE(ParseInt(c.text, &value)) << "[" << c.text << "]";
    EXPECT_EQ(value, c.expected) << "[" << c.text << "]";
  }
}

TEST(NumbersTest, ParseIntRejects) {
  // The rejections include a trailing space, a tab, a "0x" prefix, a stray sign, nine hexadecimal
  // digits, and values one past either end of the signed 32-bit range.
  const char* cases[] = {
      "12 ",         "x",          " ",   "-",    "+",
      "$",           "$G",         "1-2", "3.4",  "2147483648",
      "-2147483649", "$123456789", "--1", "+-1",  "- 1",
      "$ 1",         "1$",         "\t1", "0x10", "99999999999999999999",
      "12a",         "$1F ",
  };
  for (const char* text : cases) {
    int32_t value = 12345;
    EXPECT_FALSE(ParseInt(text, &value)) << "[" << text << "]";
    // A failed parse must reset the value to 0, and IsInteger must reject the same text.
    EXPECT_EQ(value, 0) << "[" << text << "]";
    EXPECT_FALSE(IsInteger(text)) << "[" << text << "]";
  }
}

TEST(NumbersTest, IsInteger) {
  EXPECT_FALSE(IsInteger(""));
  EXPECT_TRUE(IsInteger("$0A"));
  EXPECT_TRUE(IsInteger(" -12"));
  EXPECT_TRUE(IsInteger("0"));
}

TEST(NumbersTest, ParseByteKeepsLowBits) {
  struct {
    const char* text;
    bool ok;
    uint8_t expected;
  } cases[] = {
      {"", true, 0},    {"$1A", true, 0x1A},  {"255", true, 255},
      {"256", true, 0}, {"$1FF", true, 0xFF}, {"-1", true, 0xFF},
      {"x", false, 0},  {"1 ", false, 0},     {"$60", true, 0x60},
  };
  for (const auto& c : cases) {
    uint8_t value = 77;
    EXPECT_EQ(ParseByte(c.text, &value), c.ok) << "[" << c.text << "]";
    EXPECT_EQ(value, c.expected) << "[" << c.text << "]";
  }
}

TEST(NumbersTest, IntToText) {
  EXPECT_EQ(IntToText(0), "0");
  EXPECT_EQ(IntToText(-2), "-2");
  EXPECT_EQ(IntToText(2147483647), "2147483647");
  // INT64_MIN has no positive counterpart, so it checks that the formatting does not negate the
  // value.
  EXPECT_EQ(IntToText(INT64_MIN), "-9223372036854775808");
}

TEST(NumbersTest, IntToTextGrouped) {
  struct {
    int64_t value;
    const char* expected;
  } cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {-1000, "-1,000"},
      {-100, "-100"},
      {-999, "-999"},
      {123456, "123,456"},
      {-123456, "-123,456"},
      {1234567, "1,234,567"},
      {12, "12"},
      {INT64_MAX, "9,223,372,036,854,775,807"},
      {INT64_MIN, "-9,223,372,036,854,775,808"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IntToTextGrouped(c.value), c.expected) << c.value;
  }
}

TEST(NumbersTest, HexForms) {
  EXPECT_EQ(HexWord(0x0A3), "00A3");
  EXPECT_EQ(HexWord(0xFFFF), "FFFF");
  EXPECT_EQ(Hex3(0x1002), "002");
  EXPECT_EQ(Hex3(0xABC), "ABC");
  EXPECT_EQ(HexAtLeast3(0x002), "002");
  EXPECT_EQ(HexAtLeast3(0xFFF), "FFF");
  EXPECT_EQ(HexAtLeast3(0x1001), "1001");
  EXPECT_EQ(HexAtLeast3(0xFFFF), "FFFF");
  EXPECT_EQ(HexLong(0x0000FFFF), "0000FFFF");
  EXPECT_EQ(HexLong(0x12ABCDEF), "12ABCDEF");
  EXPECT_EQ(HexLongLower(0xABCDEF01), "abcdef01");
  EXPECT_EQ(HexLongLower(0), "00000000");
}

// "abc" is also formatted with HexLong to match its digits against the header's example.
TEST(NumbersTest, Crc32TextHasNoFinalInversion) {
  EXPECT_EQ(Crc32Text(""), 0xFFFFFFFFu);
  EXPECT_EQ(Crc32Text("abc"), 0xCADBBE3Du);
  EXPECT_EQ(HexLong(Crc32Text("abc")), "CADBBE3D");
  // The complement of the well-known CRC-32 check value 0xCBF43926.
  EXPECT_EQ(Crc32Text("123456789"), ~0xCBF43926u);
  // Bytes above 0x7F are taken as unsigned.
  EXPECT_EQ(Crc32Text(std::string(1, '\xFF')), ~0xFF000000u);
  // Case is not folded.
  EXPECT_NE(Crc32Text("ABC"), Crc32Text("abc"));
}

}  // namespace
}  // namespace bundor
