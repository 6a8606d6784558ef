// The program run as a user runs it: banner, usage, refusals and exit codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/command_line.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::RunBundor;
using testing::ScopedTempDir;
using testing::WriteFile;

const char kCompress[] =
    "ARCHIVER ZIP\r\n"
    "  IDENT 0,504B0304\r\n"
    "  ADD zip -j -q %a %f\r\n"
    "  EXTRACT unzip -o -j -qq %a %f\r\n"
    "END\r\n";

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir_.Sub("compress.cfg"), kCompress);
  }
  // Writes a configuration with the basic lines and `extra` lines after them.
  std::string Config(const std::string& extra) {
    std::string ctl = dir_.Sub("bundor.ctl");
    WriteFile(ctl, "MAINADDRESS 2:5020/1\n"
                   "COMPRESSFILE " + dir_.Sub("compress.cfg") + "\n"
                   "INCOMINGDIR " + dir_.Sub("in") + "\n"
                   "PKTDIR " + dir_.Sub("pkt") + "\n"
                   "BSOROOT " + dir_.Sub("out") + "\n"
                   "DOMAIN fidonet 2,1,3,4,5,6 #outbound\n"
                   "DEFAULTARCHIVER ZIP\n" + extra);
    return ctl;
  }
  ScopedTempDir dir_;
};

TEST_F(DriverTest, NoWordsPrintBannerAndUsage) {
  testing::RunResult r = RunBundor({});
  EXPECT_EQ(r.out, std::string(kBannerText) + kUsageText);
  EXPECT_EQ(r.exit_code, 255);
}

TEST_F(DriverTest, BannerAndUsageAreByteExact) {
  const std::string expected =
      "Bundor v2.0rc1\r\n\r\n"
      "syntax: bundor [switch1 [switch2 ...]] command1 [command2 ...]\r\n"
      "\r\n"
      "switches:\r\n"
      " -Cfname          use another configuration file \"fname\"\r\n"
      " -Lfname          use another log file \"fname\"\r\n"
      " -Sfname          use another compress file \"fname\"\r\n"
      " -Idir            redefine IncomingDir\r\n"
      " -Udir            redefine UnpackDir\r\n"
      " -Pdir\\           redefine PktDir\r\n"
      " -Mmode           set another outbound mode "
      "(BSO/LBSO/LBOX/TBOX/TLBOX)\r\n"
      " -NP              ignore keyword \"NoPack\"\r\n"
      " -NU              ignore keyword \"NoUnpack\"\r\n"
      "\r\n"
      "commands:\r\n"
      " UNPACK           unpack bundles from IncomingDir to UnpackDir\r\n"
      " PACK             pack bundles from PktDir\r\n"
      "\r\n";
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
                       "(0): failed to open\r\n");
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
      {{c, "-Mtbox", "PACK"}, "TBOX was not correctly defined.\r\n"},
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
  EXPECT_EQ(r.out,
            std::string(kBannerText) +
                "Tarvo told that LBSO and Squish nameformat is "
                "incompatible.\r\n");
  EXPECT_EQ(r.exit_code, 255);
}

TEST_F(DriverTest, CleanRunsReportNoLeakAndExitZero) {
  std::string c = "-C" + Config("LOGFILE " + dir_.Sub("log/bundor.log") +
                                "\n");
  testing::RunResult r = RunBundor({c, "UNPACK", "PACK", "unpack"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out.find("Memory leak"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Nothing to unpack."), std::string::npos) << r.out;
}

}  // namespace
}  // namespace bundor
