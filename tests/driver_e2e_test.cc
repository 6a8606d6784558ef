// The program run as a user runs it: banner, usage, refusals and exit codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver_testing.h"
#include "support/platform/platform.h"
#include "testing/test_util.h"
#include "usage_testing.h"

namespace bundor {
namespace {

// ENOENT and ERROR_FILE_NOT_FOUND alike.
constexpr int kMissingFileError = 2;

using testing::RunBundor;
using testing::ScopedTempDir;
using testing::WriteFile;

class DriverTest : public testing::DriverFixture {};

TEST_F(DriverTest, NoWordsPrintBannerAndUsage) {
  testing::RunResult r = RunBundor({});
  EXPECT_EQ(r.out, std::string(kBannerText) + kUsageText);
  EXPECT_EQ(r.exit_code, 255);
}

TEST_F(DriverTest, BannerAndUsageAreByteExact) {
  const std::string expected = testing::kExpectedBannerAndUsage;
  EXPECT_EQ(RunBundor({}).out, expected);
}

// --help and --version answer at once, with exit 0, and read no
// configuration: none exists where these runs look for one.
TEST_F(DriverTest, HelpAndVersionNeedNoConfiguration) {
  const std::string help = std::string(kBannerText) + kUsageText;
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"--help"}, help},
      {{"--version"}, "Bundor v2.0rc1\r\n"},
      {{"--HELP"}, help},
      {{"-Cnone.ctl", "PACK", "--help"}, help},
      {{"--version", "--help"}, "Bundor v2.0rc1\r\n"},
      {{"-Mfoo", "--version"}, "Bundor v2.0rc1\r\n"},
  };
  for (const auto& c : cases) {
    testing::RunResult r = RunBundor(c.args, dir_.path());
    EXPECT_EQ(r.out, c.out) << c.args.back();
    EXPECT_EQ(r.exit_code, 0) << c.args.back();
  }
  EXPECT_EQ(std::string(kBannerText), std::string(kVersionText) + "\r\n");
}

TEST_F(DriverTest, OnlySwitchesValidateThenPrintUsage) {
  testing::RunResult r = RunBundor({"-C" + Config("")});
  EXPECT_EQ(r.out, std::string(kBannerText) + kUsageText);
  EXPECT_EQ(r.exit_code, 255);
}

TEST_F(DriverTest, ConfigurationErrorComesBeforeUsage) {
  std::string ctl = Config("BOGUS 1\n");
  testing::RunResult r = RunBundor({"-C" + ctl});
  EXPECT_EQ(r.out, std::string(kBannerText) + ctl +
                       "(8): unrecognized keyword \"BOGUS\"\r\n");
  EXPECT_EQ(r.exit_code, 255);
}

TEST_F(DriverTest, MissingConfigurationFile) {
  testing::RunResult r = RunBundor({"-Cnone.ctl", "PACK"}, dir_.path());
  EXPECT_EQ(r.out, std::string(kBannerText) + dir_.Sub("none.ctl") +
                       "(0): failed to open: " + ErrorText(kMissingFileError) +
                       "\r\n");
  EXPECT_EQ(r.exit_code, 255);
}

TEST_F(DriverTest, SecondPassRefusals) {
  std::string c = "-C" + Config("");
  struct Case {
    std::vector<std::string> args;
    const char* line;
  } cases[] = {
      {{c, "-Mfoo", "-Z"}, "unrecognized mode \"FOO\"\r\n"},
      {{c, "-Z", "-Mfoo"}, "unknown switch \"Z\"\r\n"},
      {{c, "PACK", "-"}, "unknown switch \"-\"\r\n"},
      {{c, "-Nx", "PACK"}, "unknown switch \"NX\"\r\n"},
      {{c, "frobnicate"}, "unknown switch \"FROBNICATE\"\r\n"},
      {{c, "-Mtbox", "PACK"},
       "TBOX was not correctly defined.\r\n"
       "no TBOXES line names its outbound\r\n"},
  };
  for (const Case& k : cases) {
    testing::RunResult r = RunBundor(k.args);
    EXPECT_EQ(r.out, std::string(kBannerText) + k.line) << k.args[1];
    EXPECT_EQ(r.exit_code, 255) << k.args[1];
  }
}

TEST_F(DriverTest, LbsoWithSquishIsRefusedAfterValidation) {
  std::string c = "-C" + Config("LBSOROOT " + dir_.Sub("lbso") +
                                "\nMODE LBSO\nNAMEFORMAT SQUISH\n");
  testing::RunResult r = RunBundor({c, "PACK"});
  EXPECT_EQ(r.out, std::string(kBannerText) +
                       "Tarvo told that LBSO and Squish nameformat is "
                       "incompatible.\r\n");
  EXPECT_EQ(r.exit_code, 255);
}

TEST_F(DriverTest, CleanRunsReportNoLeakAndExitZero) {
  std::string c = "-C" + Config("LOGFILE " + dir_.Sub("log/bundor.log") + "\n");
  testing::RunResult r = RunBundor({c, "UNPACK", "PACK", "unpack"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out.find("Memory leak"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Nothing to unpack."), std::string::npos) << r.out;
}

}  // namespace
}  // namespace bundor
