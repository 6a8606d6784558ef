// Every text the POSIX build writes ends its lines in LF alone, as every
// Linux mail program beside it does: the console, the log, flow files and
// LBSO lists. Checked on the real program's output, byte by byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver_testing.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::MakeDirs;
using testing::MakePacket;
using testing::ReadFile;
using testing::RunBundor;
using testing::RunResult;
using testing::WriteFile;

// Why the text is not LF text: a CR anywhere, or a last line without LF.
std::string NotLfText(const std::string& text) {
  if (text.empty()) return "it is empty";
  if (text.find('\r') != std::string::npos) return "it holds a CR";
  if (text.back() != '\n') return "its last line has no LF";
  return "";
}

class LineEndsTest : public testing::DriverFixture {
 protected:
  void SetUp() override {
    DriverFixture::SetUp();
    MakeDirs(dir_.Sub("in"));
    MakeDirs(dir_.Sub("pkt"));
  }
  RunResult Run(const std::string& ctl, const std::string& command) {
    return RunBundor({"-C" + ctl, command}, dir_.path());
  }
};

TEST_F(LineEndsTest, EveryFileAndTheConsoleEndLinesInLf) {
  const struct {
    const char* name;
    const char* root_line;  // the outbound line of the configuration
    const char* command;
    const char* written;  // the text file the run writes, beside the log
  } cases[] = {
      {"BSO flow file", "", "PACK", "out/outbound/139c0002.ilo"},
      {"LBSO list", "LBSOROOT @/lbso\nMODE LBSO\n", "PACK",
       "lbso/fidonet.2.5020.2.0.Immediate.List"},
      {"unpacking", "", "UNPACK", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string root_line = c.root_line;
    const size_t at = root_line.find('@');
    if (at != std::string::npos) root_line.replace(at, 1, dir_.path());
    const std::string log = dir_.Sub(std::string(c.name) + ".log");
    const std::string ctl = Config(root_line + "LOGFILE " + log + "\n");
    WriteFile(dir_.Sub("pkt/0000abcd.pkt"), MakePacket(2, 5020, 2, 0));
    WriteFile(dir_.Sub("b/00001234.pkt"), MakePacket(2, 5020, 1, 0));
    ASSERT_EQ(testing::Shell("zip -j -q '" + dir_.Sub("in/1a2b3c4d.mo0") +
                             "' '" + dir_.Sub("b/00001234.pkt") + "'"),
              0);
    const RunResult r = Run(ctl, c.command);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(NotLfText(r.out), "") << r.out;
    EXPECT_EQ(NotLfText(ReadFile(log)), "") << ReadFile(log);
    if (*c.written == '\0') {
      EXPECT_TRUE(testing::Exists(dir_.Sub("in/00001234.pkt")));
    } else {
      const std::string text = ReadFile(dir_.Sub(c.written));
      EXPECT_EQ(NotLfText(text), "") << text;
    }
  }
}

TEST_F(LineEndsTest, ConfigurationErrorAndUsageEndLinesInLf) {
  const std::vector<std::vector<std::string>> runs = {
      {"-C" + Config("FOO bar\n"), "PACK"},
      {"--help"},
      {"-Mfoo", "-C" + Config(""), "PACK"},
  };
  for (const auto& words : runs) {
    const RunResult r = RunBundor(words, dir_.path());
    EXPECT_EQ(NotLfText(r.out), "") << r.out;
  }
}

}  // namespace
}  // namespace bundor
