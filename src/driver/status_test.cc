/*
 * Table tests for two helpers of STATUS: JsonString, whose output must stay valid JSON for any
 * bytes, and ReadFlagContent, which reads a busy flag's text. Each case pairs an input with its
 * exact expected result, and the input is printed on failure to show which case broke.
 */
#include "driver/status.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace bundor {
namespace {

TEST(JsonStringTest, EscapesWhatJsonAsksAndKeepsUtf8) {
  const struct {
    std::string text;
    std::string json;
  } cases[] = {
      {"plain /path/0000abcd.mo0", "\"plain /path/0000abcd.mo0\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"tab\there\r\n", "\"tab\\u0009here\\u000d\\u000a\""},
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"\x7f", "\"\\u007f\""},
      {"caf\xc3\xa9 \xe2\x82\xac", "\"caf\xc3\xa9 \xe2\x82\xac\""},
      // Bytes of another code page (CP866 "Привет") are no UTF-8.
      {"\x8f\xe0\xa8", "\"\\u008f\\u00e0\\u00a8\""},
      {"cut \xc3", "\"cut \\u00c3\""},
      {"\xc0\xaf", "\"\\u00c0\\u00af\""},             // an overlong "/"
      {"\xe0\x80\xaf", "\"\\u00e0\\u0080\\u00af\""},  // overlong again
      {"\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\""},  // a surrogate
      {"\xf4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\""},
      {"\xf5\x80\x80", "\"\\u00f5\\u0080\\u0080\""},
      {"\xf0\x9f\x93\xa6", "\"\xf0\x9f\x93\xa6\""},  // a package
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JsonString(c.text), c.json) << c.text;
  }
}

TEST(FlagContentTest, ProcessProgramAndHostAreRead) {
  const struct {
    std::string content;
    int64_t pid;
    std::string program;
    std::string host;
    FlagOwner owner;
  } cases[] = {
      {"", 0, "", "", FlagOwner::kUnknown},
      {"x42\n", 0, "", "", FlagOwner::kUnknown},
      {"12345678901\n", 0, "", "", FlagOwner::kUnknown},
      {"42\r\nbundor elsewhere.example\r\n", 42, "bundor", "elsewhere.example",
       FlagOwner::kUnknown},
      {"  " + std::to_string(::getpid()) + "\n", ::getpid(), "", "",
       FlagOwner::kAlive},
  };
  // The last case uses the test's own process id with no host line, which reaches kAlive. The case
  // with a host stays kUnknown as long as that name differs from HostName().
  for (const auto& c : cases) {
    FlagStatus flag;
    ReadFlagContent(c.content, &flag);
    EXPECT_EQ(flag.pid, c.pid) << c.content;
    EXPECT_EQ(flag.program, c.program) << c.content;
    EXPECT_EQ(flag.host, c.host) << c.content;
    EXPECT_EQ(flag.owner, c.owner) << c.content;
  }
}

}  // namespace
}  // namespace bundor
