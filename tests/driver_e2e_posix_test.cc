// The program started from a copy made with cp(1), as on a POSIX system.
#include <gtest/gtest.h>

#include <string>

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

class DriverPosixTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteFile(dir_.Sub("compress.cfg"), kCompress); }
  // Writes a configuration with the basic lines and `extra` lines after them.
  std::string Config(const std::string& extra) {
    std::string ctl = dir_.Sub("bundor.ctl");
    WriteFile(ctl,
              "MAINADDRESS 2:5020/1\n"
              "COMPRESSFILE " +
                  dir_.Sub("compress.cfg") +
                  "\n"
                  "INCOMINGDIR " +
                  dir_.Sub("in") +
                  "\n"
                  "PKTDIR " +
                  dir_.Sub("pkt") +
                  "\n"
                  "BSOROOT " +
                  dir_.Sub("out") +
                  "\n"
                  "DOMAIN fidonet 2,1,3,4,5,6 #outbound\n"
                  "DEFAULTARCHIVER ZIP\n" +
                  extra);
    return ctl;
  }
  ScopedTempDir dir_;
};

TEST_F(DriverPosixTest, DefaultConfigurationIsBesideTheProgram) {
  testing::MakeDirs(dir_.Sub("bin"));
  ASSERT_EQ(testing::Shell("cp '" + testing::BundorBinary() + "' '" +
                           dir_.Sub("bin/bundor") + "'"),
            0);
  WriteFile(dir_.Sub("bin/bundor.ctl"), testing::ReadFile(Config("")));
  testing::RunResult r =
      testing::RunProgram({dir_.Sub("bin/bundor"), "PACK"}, dir_.path());
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("Nothing to pack."), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Memory leak"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace bundor
