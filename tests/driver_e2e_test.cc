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
  EXPECT_EQ(r.out, BannerText() + UsageText());
  EXPECT_EQ(r.exit_code, 255);
}

TEST_F(DriverTest, BannerAndUsageAreByteExact) {
  // The stored text gets the build's line ends, so the comparison holds byte for byte.
  const std::string expected = WithLineEnds(testing::kExpectedBannerAndUsage);
  EXPECT_EQ(RunBundor({}).out, expected);
}

// --help and --version answer at once, with exit 0, and read no
// configuration: none exists where these runs look for one.
TEST_F(DriverTest, HelpAndVersionNeedNoConfiguration) {
  const std::string help = BannerText() + UsageText();
  // --help is taken in any letter case, and even after a -C of a file that does not exist. Of
  // --version and --help, the one given first answers, and an unknown mode before --version is not
  // refused.
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"--help"}, help},
      {{"--version"}, WithLineEnds("Bundor v2.0rc1\n")},
      {{"--HELP"}, help},
      {{"-Cnone.ctl", "PACK", "--help"}, help},
      {{"--version", "--help"}, WithLineEnds("Bundor v2.0rc1\n")},
      {{"-Mfoo", "--version"}, WithLineEnds("Bundor v2.0rc1\n")},
  };
  for (const auto& c : cases) {
    testing::RunResult r = RunBundor(c.args, dir_.path());
    EXPECT_EQ(r.out, c.out) << c.args.back();
    EXPECT_EQ(r.exit_code, 0) << c.args.back();
  }
  // The banner is the version line followed by one line end.
  EXPECT_EQ(BannerText(), VersionText() + kLineEnd);
}

TEST_F(DriverTest, OnlySwitchesValidateThenPrintUsage) {
  // The configuration is read and found sound, but with no command the usage follows.
  testing::RunResult r = RunBundor({"-C" + Config("")});
  EXPECT_EQ(r.out, BannerText() + UsageText());
  EXPECT_EQ(r.exit_code, 255);
}

TEST_F(DriverTest, ConfigurationErrorComesBeforeUsage) {
  std::string ctl = Config("BOGUS 1\n");
  testing::RunResult r = RunBundor({"-C" + ctl});
  EXPECT_EQ(r.out, BannerText() + ctl +
                       WithLineEnds("(8): unrecognized keyword \"BOGUS\"\n"));
  EXPECT_EQ(r.exit_code, 255);
}

TEST_F(DriverTest, MissingConfigurationFile) {
  testing::RunResult r = RunBundor({"-Cnone.ctl", "PACK"}, dir_.path());
  EXPECT_EQ(r.out, BannerText() + dir_.Sub("none.ctl") +
                       "(0): failed to open: " + ErrorText(kMissingFileError) +
                       kLineEnd);
  EXPECT_EQ(r.exit_code, 255);
}

TEST_F(DriverTest, SecondPassRefusals) {
  std::string c = "-C" + Config("");
  // Only the first bad word in argument order is refused: -Mfoo before -Z gives the mode error,
  // and -Z before -Mfoo gives the switch error. Words are shown in upper case, and args[1] names
  // the case when a check fails.
  struct Case {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{c, "-Mfoo", "-Z"}, WithLineEnds("unrecognized mode \"FOO\"\n")},
      {{c, "-Z", "-Mfoo"}, WithLineEnds("unknown switch \"Z\"\n")},
      {{c, "PACK", "-"}, WithLineEnds("unknown switch \"-\"\n")},
      {{c, "-Nx", "PACK"}, WithLineEnds("unknown switch \"NX\"\n")},
      {{c, "frobnicate"}, WithLineEnds("unknown switch \"FROBNICATE\"\n")},
      {{c, "unpakc"},
       WithLineEnds("unknown switch \"UNPAKC\"\ndid you mean UNPACK?\n")},
      {{c, "-Mtbox", "PACK"},
       WithLineEnds("TBOX was not correctly defined.\n") +
           WithLineEnds("no TBOXES line names its outbound\n")},
  };
  for (const Case& k : cases) {
    testing::RunResult r = RunBundor(k.args);
    EXPECT_EQ(r.out, BannerText() + k.line) << k.args[1];
    EXPECT_EQ(r.exit_code, 255) << k.args[1];
  }
}

TEST_F(DriverTest, LbsoWithSquishIsRefusedAfterValidation) {
  testing::MakeDirs(dir_.Sub("lbso"));
  std::string c = "-C" + Config("LBSOROOT " + dir_.Sub("lbso") +
                                "\nMODE LBSO\nNAMEFORMAT SQUISH\n");
  // The LBSO root exists, so the only fault left is the pairing of LBSO with SQUISH, which is
  // refused with 255.
  testing::RunResult r = RunBundor({c, "PACK"});
  EXPECT_EQ(r.out, BannerText() +
                       "Tarvo told that LBSO and Squish nameformat is " +
                       WithLineEnds("incompatible.\n"));
  EXPECT_EQ(r.exit_code, 255);
}

TEST_F(DriverTest, CleanRunsReportNoLeakAndExitZero) {
  // The log lies in a log directory the fixture never makes. Commands may repeat and may be in
  // lower case, and the run still ends with 0.
  std::string c = "-C" + Config("LOGFILE " + dir_.Sub("log/bundor.log") + "\n");
  testing::RunResult r = RunBundor({c, "UNPACK", "PACK", "unpack"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out.find("Memory leak"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Nothing to unpack."), std::string::npos) << r.out;
}

}  // namespace
}  // namespace bundor
