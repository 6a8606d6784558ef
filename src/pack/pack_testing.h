// Helpers for the tests of the pack command: a configuration loaded from a
// text as the program loads its file, and the lines of a log file without
// their timestamps.
#ifndef BUNDOR_PACK_PACK_TESTING_H_
#define BUNDOR_PACK_PACK_TESTING_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/config_reader.h"
#include "testing/test_util.h"

namespace bundor {
namespace testing {

// Reads the configuration text, finishes loading (directories, outbound
// objects) and validates it, as the program does before its commands.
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
  const std::string text = ReadFile(path);
  const std::string tag = " BNDR ";
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    const std::string line = text.substr(start, end - start);
    const size_t at = line.find(tag);
    lines.push_back(at == std::string::npos
                        ? line
                        : line.substr(0, 2) + line.substr(at + tag.size()));
  }
  return lines;
}

}  // namespace testing
}  // namespace bundor

#endif  // BUNDOR_PACK_PACK_TESTING_H_
