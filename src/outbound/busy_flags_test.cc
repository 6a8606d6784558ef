#include "outbound/busy_flags.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/platform/platform.h"

namespace bundor {
namespace {

// The mailers read the process id from the first line; the second line
// tells a later run that the packer wrote the flag on this machine.
TEST(BusyFlagContentTest, ProcessIdFirstThenProgramAndMachine) {
  EXPECT_EQ(
      std::to_string(CurrentProcessId()) + "\nbundor " + HostName() + "\n",
      OwnFlagContent());
  EXPECT_EQ(CurrentProcessId(), OwnFlagProcess(OwnFlagContent()));
}

TEST(BusyFlagContentTest, OnlyExactlyThePackersContentIsOurs) {
  const std::string host = HostName();
  const struct {
    std::string content;
    int64_t pid;
  } cases[] = {
      {"4711\nbundor " + host + "\n", 4711},
      {"", 0},                                             // no process id
      {"4711\n", 0},                                       // a mailer's flag
      {"      4711\n", 0},                                 // ifcico's form
      {"4711", 0},                                         // another program's
      {"4711\nbundor " + host + "x\n", 0},                 // another machine
      {"4711\nbundor x" + host + "\n", 0},                 // another machine
      {"4711\nbinkd " + host + "\n", 0},                   // another program
      {"4711\r\nbundor " + host + "\r\n", 0},              // not as written
      {"4711\nbundor " + host + "\nmore\n", 0},            // not as written
      {"+4711\nbundor " + host + "\n", 0},                 // not as written
      {"04711\nbundor " + host + "\n", 0},                 // not as written
      {"0\nbundor " + host + "\n", 0},                     // no process
      {"\nbundor " + host + "\n", 0},                      // no process id
      {"99999999999999999999\nbundor " + host + "\n", 0},  // too long
      {"2147483648\nbundor " + host + "\n", 0},            // no process id
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.pid, OwnFlagProcess(c.content)) << c.content;
  }
}

}  // namespace
}  // namespace bundor
