// Helpers for the tests of the pack command: a configuration loaded from a
// text as the program loads its file, the lines of a log file without
// their timestamps, and the fixture of the in-process tests.
#ifndef BUNDOR_PACK_PACK_TESTING_H_
#define BUNDOR_PACK_PACK_TESTING_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/config_reader.h"
#include "config/config_reader_testing.h"
#include "outbound/outbound_area.h"
#include "outbound/outbounds.h"
#include "pack/pack.h"
#include "support/platform/platform.h"
#include "support/text.h"
#include "testing/test_util.h"

namespace bundor {
namespace testing {

// Reads the configuration text, finishes loading (directories) and
// validates it, as the program does before its commands.
inline std::unique_ptr<Config> LoadConfigText(const std::string& text) {
  auto config = std::make_unique<Config>();
  config->ConfigFile = "test.ctl";
  ConfigStatus status = ReadConfigText(config.get(), text);
  EXPECT_TRUE(status.ok()) << status.console;
  if (!status.ok()) return config;
  FinishLoading(config.get());
  status = CheckAndResolveConfig(config.get());
  EXPECT_TRUE(status.ok()) << status.console;
  return config;
}

// The lines of a log file as "<mark> <message>", without the timestamp and
// the program tag.
inline std::vector<std::string> LogFileLines(const std::string& path) {
  const std::string text = WithSummarySecondsHidden(ReadFile(path));
  const std::string tag = " BNDR ";
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find(kLineEnd, start)) != std::string::npos;
       start = end + std::string(kLineEnd).size()) {
    const std::string line = text.substr(start, end - start);
    const size_t at = line.find(tag);
    lines.push_back(at == std::string::npos
                        ? line
                        : line.substr(0, 2) + line.substr(at + tag.size()));
  }
  return lines;
}

// Test archivers beside the shipped ones. ZIPDIR adds the packet and then
// puts a directory in its place, which no one can erase as a file; ZIPCMD
// is the shipped ZIP without its built-in engine: zip runs as a program.
constexpr char kPackTestArchivers[] =
    "ARCHIVER ZIPDIR\n"
    "  IDENT 0,504B0304\n"
    "  ADD zip -j -q %a %f && rm %f && mkdir %f\n"
    "END\n"
    "ARCHIVER ZIPCMD\n"
    "  IDENT 0,504B0304\n"
    "  ADD zip -9 -j -q %a %f\n"
    "  ADDMANY YES\n"
    "END\n";

// A node 2:5020/1 with a BSO outbound, the shipped archivers and the test
// ones, packing with zip by default, in a fresh directory.
class PackFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(
        dir_.Sub("compress.cfg"),
        ReadFile(BUNDOR_SOURCE_DIR "/etc/compress.cfg") + kPackTestArchivers);
    // The directories a sysop makes; a missing one is told.
    for (const std::string& d : {dir_.Sub("in"), pkt_, dir_.Sub("ftn")}) {
      MakeDirs(d);
    }
  }
  // The configuration, and the run's outbounds (outbounds_) built on it.
  std::unique_ptr<Config> Load(const std::string& extra) {
    std::unique_ptr<Config> config = LoadConfigText(
        "MAINADDRESS 2:5020/1\nCOMPRESSFILE " + dir_.Sub("compress.cfg") +
        "\nINCOMINGDIR " + dir_.Sub("in") + "\nPKTDIR " + pkt_ + "\nBSOROOT " +
        dir_.Sub("ftn") + "\nLOGFILE " + log_ +
        "\nDOMAIN fidonet 2,1 #outbound\nDEFAULTARCHIVER ZIP\n"
        "DEFAULTFLAVOUR NORMAL\nQUIET YES\n" +
        extra);
    outbounds_ = std::make_unique<Outbounds>();
    BuildOutbounds(*config, outbounds_.get());
    return config;
  }
  // Runs the command with its console output kept out of the test's.
  std::string RunPack(const Config& config) {
    ::testing::internal::CaptureStdout();
    Pack(config, outbounds_.get());
    return ::testing::internal::GetCapturedStdout();
  }
  // Today's bundle for 2:5020/2.
  std::string Bundle() const {
    return outbound_ + "b09d72d7." + LowerString(DaySuffix()) + "0";
  }
  // A member of today's bundle, as unzip extracts it.
  std::string Unzipped(const std::string& member) {
    std::string out = dir_.Sub("x/") + member;
    MakeDirs(dir_.Sub("x"));
    Shell("rm -rf '" + out + "'; cd '" + dir_.Sub("x") + "' && unzip -o -qq '" +
          Bundle() + "' '" + member + "'");
    return ReadFile(out);
  }

  ScopedTempDir dir_;
  const std::string pkt_ = dir_.Sub("pkt/");
  const std::string log_ = dir_.Sub("bundor.log");
  const std::string outbound_ = dir_.Sub("ftn/outbound/");
  std::unique_ptr<Outbounds> outbounds_;
};

}  // namespace testing
}  // namespace bundor

#endif  // BUNDOR_PACK_PACK_TESTING_H_
