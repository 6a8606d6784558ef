// The progress line of PACK on a terminal: each packet name rewrites the
// line in place, and the line is cleared before any log line and at the
// end. (In a pipe or a file there is no progress line at all; the pack
// tests check that output byte for byte.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <regex>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "outbound/outbound_area.h"
#include "support/platform/platform.h"
#include "support/text.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::MakePacket;
using testing::ReadFile;
using testing::WriteFile;

// Runs the built program in `dir` with its standard output on a pseudo-
// terminal in raw mode, so that the bytes arrive as written; gives them.
std::string RunOnTerminal(const std::vector<std::string>& args,
                          const std::string& dir) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    ADD_FAILURE() << "no pseudo-terminal: " << errno;
    return "";
  }
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  struct termios mode;
  if (slave < 0 || ::tcgetattr(slave, &mode) != 0) {
    ADD_FAILURE() << "pseudo-terminal not opened: " << errno;
    return "";
  }
  ::cfmakeraw(&mode);
  ::tcsetattr(slave, TCSANOW, &mode);
  std::vector<std::string> argv = {testing::BundorBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(slave, 1);
    ::close(slave);
    ::close(master);
    if (::chdir(dir.c_str()) != 0) _exit(126);
    std::vector<char*> words;
    for (const std::string& a : argv)
      words.push_back(const_cast<char*>(a.c_str()));
    words.push_back(nullptr);
    ::execv(words[0], words.data());
    _exit(127);
  }
  // The test keeps the terminal open itself, so that nothing written is
  // lost when the program closes it; it reads until the program has ended
  // and the terminal holds nothing more. A program that never ends is
  // found by the test's own limit.
  std::string out;
  char buffer[4096];
  int status = 0;
  bool ended = false;
  for (;;) {
    struct pollfd ready = {master, POLLIN, 0};
    if (::poll(&ready, 1, 100) > 0) {
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n > 0) out.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (ended) break;
    ended = ::waitpid(pid, &status, WNOHANG) == pid;
  }
  ::close(slave);
  ::close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  return out;
}

std::string WithoutTimes(const std::string& out) {
  static const std::regex kTime("[0-9]{2}:[0-9]{2}:[0-9]{2}");
  return std::regex_replace(out, kTime, "TT:TT:TT");
}

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::MakeDirs(pkt_);
    testing::MakeDirs(dir_.Sub("in"));
    testing::MakeDirs(dir_.Sub("ftn"));
    WriteFile(dir_.Sub("bundor.ctl"),
              "MAINADDRESS 2:5020/1\nCOMPRESSFILE " BUNDOR_SOURCE_DIR
              "/etc/compress.cfg\nINCOMINGDIR " +
                  dir_.Sub("in") + "\nPKTDIR " + pkt_ + "\nBSOROOT " +
                  dir_.Sub("ftn") +
                  "\nDOMAIN fidonet 2 #outbound\nDEFAULTARCHIVER ZIP\n"
                  "DEFAULTFLAVOUR NORMAL\nQUIET YES\n");
  }
  std::string Pack() {
    return WithoutTimes(
        RunOnTerminal({"-C" + dir_.Sub("bundor.ctl"), "PACK"}, dir_.path()));
  }

  // The day of the bundle names stays while the test runs.
  testing::MiddayZone zone_;
  testing::ScopedTempDir dir_;
  const std::string pkt_ = dir_.Sub("pkt/");
};

TEST_F(TerminalTest, ProgressLineShowsThePacketAndIsCleared) {
  WriteFile(pkt_ + "0000abcd.pkt", MakePacket(2, 5020, 2, 0));
  const std::string bundle = "b09d72d7." + LowerString(DaySuffix()) + "0";
  EXPECT_EQ(Pack(),
            BannerText() + "\r0000abcd.pkt\r            \r" +
                WithLineEnds("p TT:TT:TT Packing for 2:5020/2@fidonet\n") +
                "p TT:TT:TT 0000abcd.pkt -> " + bundle +
                WithLineEnds(" (ZIP)\n"));
}

TEST_F(TerminalTest, ProblemLineNeverLandsOnTheProgressLine) {
  WriteFile(pkt_ + "short.pkt", "0123456789");
  EXPECT_EQ(Pack(), BannerText() +
                        "\rshort.pkt\r         \r"
                        "! TT:TT:TT Packet \"" +
                        pkt_ + "short.pkt\" is shorter than a packet header " +
                        WithLineEnds("(10 of 58 bytes), left in PktDir\n") +
                        "\r         \r" +
                        WithLineEnds("p TT:TT:TT Nothing to pack.\n"));
  EXPECT_EQ(ReadFile(pkt_ + "short.pkt"), "0123456789");
}

}  // namespace
}  // namespace bundor
