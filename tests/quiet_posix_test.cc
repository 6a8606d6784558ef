// The program under cron: with -q an idle or good run prints nothing and
// ends with 0; a packet or bundle that was not done is told on standard
// error and ends with 1; the log reads as in a run without -q.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver_testing.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::Exists;
using testing::ListDir;
using testing::MakeDirs;
using testing::MakePacket;
using testing::ReadFile;
using testing::RunBundor;
using testing::RunResult;
using testing::WriteFile;
using Words = std::vector<std::string>;

class QuietTest : public testing::DriverFixture {
 protected:
  void SetUp() override {
    DriverFixture::SetUp();
    MakeDirs(dir_.Sub("in"));
    MakeDirs(dir_.Sub("pkt"));
    MakeDirs(dir_.Sub("out/outbound"));
  }
  std::string Log() const { return dir_.Sub("bundor.log"); }
  // A configuration that logs, with its ZIP archiver's ADD replaced by
  // `add` when given.
  std::string QuietConfig(const std::string& add = "") {
    if (!add.empty()) {
      WriteFile(dir_.Sub("compress.cfg"),
                "ARCHIVER ZIP\n  IDENT 0,504B0304\n  ADD " + add +
                    "\n  EXTRACT unzip -o -j -qq %a %f\nEND\n");
    }
    return Config("LOGFILE " + Log() + "\n");
  }
  RunResult Run(const Words& words) { return RunBundor(words, dir_.path()); }
};

TEST_F(QuietTest, IdleRunSaysNothingAndLogsAsEver) {
  const std::string ctl = QuietConfig();
  RunResult r = Run({"-q", "-C" + ctl, "UNPACK", "PACK"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  const std::string log = ReadFile(Log());
  EXPECT_NE(log.find("BNDR Nothing to unpack."), std::string::npos) << log;
  EXPECT_NE(log.find("BNDR Nothing to pack."), std::string::npos) << log;
}

TEST_F(QuietTest, GoodPackSaysNothing) {
  WriteFile(dir_.Sub("pkt/0000abcd.pkt"), MakePacket(2, 5020, 2, 0));
  RunResult r = Run({"-C" + QuietConfig(), "PACK", "/Q"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(ListDir(dir_.Sub("pkt")), Words{});
  EXPECT_NE(ReadFile(Log()).find("0000abcd.pkt -> "), std::string::npos);
}

TEST_F(QuietTest, FailingArchiverIsToldOnStandardErrorWithStatusOne) {
  WriteFile(dir_.Sub("pkt/0000abcd.pkt"), MakePacket(2, 5020, 2, 0));
  const std::string ctl = QuietConfig("zipx -j -q %a %f");
  RunResult r = Run({"-q", "-C" + ctl, "PACK"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("0000abcd.pkt: "), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Packing for"), std::string::npos) << r.err;
  EXPECT_EQ(ListDir(dir_.Sub("pkt")), Words{"0000abcd.pkt"});
  // The same run without -q keeps the specified console and status.
  r = Run({"-C" + ctl, "PACK"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err.find("0000abcd.pkt: "), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("Packing for"), std::string::npos) << r.out;
}

TEST_F(QuietTest, BundleSetAsideIsToldWithStatusOne) {
  WriteFile(dir_.Sub("in/0000abcd.mo0"), "PK\x03\x04 not really a zip");
  QuietConfig();
  // Set aside at once, not first waited for as a bundle still arriving.
  const std::string ctl = Config("LOGFILE " + Log() + "\nUNPACKWAIT 0\n");
  RunResult r = Run({"-q", "-C" + ctl, "UNPACK"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("0000abcd.mo0: renamed to"), std::string::npos)
      << r.err;
  EXPECT_TRUE(Exists(dir_.Sub("in/0000abcd.bad")));
}

TEST_F(QuietTest, RefusalsKeepTheirStatusOnStandardError) {
  const struct {
    const char* name;
    Words words;
    int status;
    std::string told;
  } cases[] = {
      {"no command", {"-q"}, 255, "syntax: bundor"},
      {"unknown switch", {"-q", "-X", "PACK"}, 255, "unknown switch \"X\""},
      {"bad mode", {"-q", "-Mfoo", "PACK"}, 255, "unrecognized mode \"FOO\""},
  };
  const std::string ctl = QuietConfig();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Words words = c.words;
    words.insert(words.begin(), "-C" + ctl);
    RunResult r = Run(words);
    EXPECT_EQ(r.exit_code, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(c.told, 0), 0u) << r.err;
  }
  WriteFile(dir_.Sub("compress.cfg"), "ARCHIVER ZIP\n  BOGUS\nEND\n");
  RunResult r = Run({"-q", "-C" + ctl, "PACK"});
  EXPECT_EQ(r.exit_code, 253);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err, "");
}

}  // namespace
}  // namespace bundor
