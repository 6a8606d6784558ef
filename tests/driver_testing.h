// The fixture of the driver's end-to-end tests, common and per build.
#ifndef BUNDOR_TESTS_DRIVER_TESTING_H_
#define BUNDOR_TESTS_DRIVER_TESTING_H_

#include <gtest/gtest.h>

#include <string>

#include "testing/test_util.h"

namespace bundor {
namespace testing {

inline constexpr char kZipCompressText[] =
    "ARCHIVER ZIP\r\n"
    "  IDENT 0,504B0304\r\n"
    "  ADD zip -j -q %a %f\r\n"
    "  EXTRACT unzip -o -j -qq %a %f\r\n"
    "END\r\n";

// A fresh directory with a compress file for ZIP, and the basic
// configuration lines for a run of the program in it.
class DriverFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir_.Sub("compress.cfg"), kZipCompressText);
    // The directories a sysop makes; a missing one is told.
    for (const char* d : {"in", "pkt", "out"}) MakeDirs(dir_.Sub(d));
  }
  // Writes a configuration with the basic lines and `extra` lines after them.
  std::string Config(const std::string& extra) {
    const std::string ctl = dir_.Sub("bundor.ctl");
    const std::string lines[] = {
        "MAINADDRESS 2:5020/1",
        "COMPRESSFILE " + dir_.Sub("compress.cfg"),
        "INCOMINGDIR " + dir_.Sub("in"),
        "PKTDIR " + dir_.Sub("pkt"),
        "BSOROOT " + dir_.Sub("out"),
        "DOMAIN fidonet 2,1,3,4,5,6 #outbound",
        "DEFAULTARCHIVER ZIP",
    };
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    WriteFile(ctl, text + extra);
    return ctl;
  }
  ScopedTempDir dir_;
};

}  // namespace testing
}  // namespace bundor

#endif  // BUNDOR_TESTS_DRIVER_TESTING_H_
