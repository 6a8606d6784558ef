// The fixture of the configuration reader's tests: a fresh directory that
// is also the current one, with a compress file of two archivers.
#ifndef BUNDOR_CONFIG_CONFIG_READER_TESTING_H_
#define BUNDOR_CONFIG_CONFIG_READER_TESTING_H_

#include <gtest/gtest.h>

#include <string>

#include "config/config.h"
#include "config/config_reader.h"
#include "outbound/outbounds.h"
#include "support/paths.h"
#include "support/platform/platform.h"
#include "testing/test_util.h"

namespace bundor {
namespace testing {

constexpr char kReaderCompressText[] =
    "; two archivers\n"
    "ARCHIVER ZIP\n"
    "  IDENT 0,504B0304\n"
    "  ADD zip -j %a %f\n"
    "  EXTRACT unzip -o %a %f\n"
    "END\n"
    "ARCHIVER ARJ\n"
    "  IDENT 0,60EA\n"
    "  ADD arj a %a %f\n"
    "END\n";

// The name configuration errors are reported under in the tables.
constexpr char kReaderConfigName[] = "/etc/bundor/bundor.ctl";

inline std::string ReplaceAll(std::string text, const std::string& from,
                              const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Builds the run's outbounds on the configuration's roots as the program
// does once the configuration is loaded and validated.
inline void BuildOutbounds(const Config& config, Outbounds* outbounds,
                           LoadEffect effect = LoadEffect::kMakeDirectories) {
  outbounds->Build(config.Roots(), effect == LoadEffect::kMakeDirectories,
                   config.LogFile.value_or(""));
  outbounds->Choose(config.Mode, config.IgnoreBsy);
}

// Every test runs in a fresh directory that is also the current one, with
// a compress file at @CF@; @T@ in texts stands for that directory.
class ConfigReaderFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, GetCurrentDir(&saved_directory_));
    ASSERT_EQ(0, SetCurrentDir(dir_.path()));
    base_ = FullPath("");
    compress_ = base_ + "/compress.cfg";
    WriteFile(compress_, kReaderCompressText);
    config_.ConfigFile = kReaderConfigName;
  }
  // A directory that cannot be entered again fails the next test's SetUp.
  void TearDown() override { (void)SetCurrentDir(saved_directory_); }

  std::string Expand(const std::string& text) const {
    return ReplaceAll(ReplaceAll(text, "@CF@", compress_), "@T@", base_);
  }
  // A configuration that passes the end checks, followed by `more`.
  std::string Minimal(const std::string& more = "") const {
    return Expand(
               "MAINADDRESS 2:5020/1\n"
               "COMPRESSFILE @CF@\n"
               "INCOMINGDIR @T@/in\n"
               "PKTDIR @T@/pkt\n") +
           Expand(more);
  }
  ConfigStatus Read(const std::string& text) {
    ConfigReader reader(&config_);
    const ConfigStatus status = reader.ReadText(text);
    lines_read_ = reader.LineNumber();
    return status;
  }
  // Writes the text as the configuration file and reads it as LoadConfig
  // does.
  ConfigStatus Load(const std::string& text) {
    config_.ConfigFile = base_ + "/bundor.ctl";
    WriteFile(config_.ConfigFile, text);
    ConfigReader reader(&config_);
    const ConfigStatus status = reader.ReadFile();
    lines_read_ = reader.LineNumber();
    return status;
  }

  ScopedTempDir dir_;
  std::string saved_directory_;
  std::string base_;
  std::string compress_;
  Config config_;
  int32_t lines_read_ = 0;  // by the last Read or Load
};

}  // namespace testing
}  // namespace bundor

#endif  // BUNDOR_CONFIG_CONFIG_READER_TESTING_H_
