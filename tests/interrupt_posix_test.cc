// SIGINT, SIGTERM and SIGHUP sent to the real program from outside while an
// archiver works: the archiver is stopped, the item in hand stays as it was
// (packet in PktDir, bundle in the inbound under its name, nothing
// delivered), the busy flags go, the rest waits for the next run, and the
// exit code is 255 without waiting for the archiver to end by itself.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::Exists;
using testing::ListDir;
using testing::MakeDirs;
using testing::MakePacket;
using testing::ReadFile;
using testing::Shell;
using testing::WriteFile;

// A zip that notes its process group (its shell leads it) and its start,
// extracts, and then waits far longer than any test may take, so that the
// signal arrives while it runs and only stopping it ends the run.
const char kSlowArchiver[] =
    "ARCHIVER SLOWZIP\n"
    "  IDENT 0,504B0304\n"
    "  ADD echo $$ >@DIR@/group; touch @DIR@/started; sleep @LONG@; "
    "zip -j -q %a %f\n"
    "  EXTRACT unzip -o -j -qq -C %a %f && echo $$ >@DIR@/group && "
    "touch @DIR@/started && sleep @LONG@\n"
    "END\n";

struct SignalCase {
  int number;
  const char* name;
};

class InterruptTest : public ::testing::TestWithParam<SignalCase> {
 protected:
  void SetUp() override {
    std::string archiver = kSlowArchiver;
    for (size_t at; (at = archiver.find("@DIR@")) != std::string::npos;) {
      archiver.replace(at, 5, dir_.path());
    }
    for (size_t at; (at = archiver.find("@LONG@")) != std::string::npos;) {
      archiver.replace(at, 6, long_sleep_);
    }
    WriteFile(dir_.Sub("compress.cfg"), archiver);
    WriteFile(
        dir_.Sub("bundor.ctl"),
        "MAINADDRESS 2:5020/1\nCOMPRESSFILE " + dir_.Sub("compress.cfg") +
            "\nINCOMINGDIR " + in_ + "\nUNPACKDIR " + unpacked_ + "\nPKTDIR " +
            pkt_ + "\nLOGFILE " + dir_.Sub("bundor.log") + "\nBSOROOT " +
            dir_.Sub("ftn") +
            "\nDOMAIN fidonet 2,1,3,4,5,6 #outbound\n"
            "DEFAULTARCHIVER SLOWZIP\nDEFAULTFLAVOUR NORMAL\nQUIET YES\n");
    for (const std::string& d : {pkt_, in_, unpacked_, dir_.Sub("run")}) {
      MakeDirs(d);
    }
  }

  // Runs the command, sends the signal once the first archiver has
  // started, and gives the exit code.
  int RunAndSignal(const std::string& command) {
    const int pid =
        testing::StartBundor({"-C" + dir_.Sub("bundor.ctl"), command},
                             dir_.Sub("run"), dir_.Sub("out"));
    EXPECT_TRUE(testing::WaitForFile(dir_.Sub("started"), pid))
        << "no archiver started";
    kill(pid, GetParam().number);
    const int code = testing::WaitExitCode(pid);
    output_ = ReadFile(dir_.Sub("out"));
    // The archiver's group ends with the program, or the test's own limit
    // finds it left running.
    const std::string group = ReadFile(dir_.Sub("group"));
    if (!group.empty()) testing::WaitGroupGone(std::stoi(group));
    // Every process whose command line holds the marker, which no process
    // may hold now.
    Shell("ps -eo args >'" + dir_.Sub("ps") + "'");
    return code;
  }

  // The files below the outbound whose names fit the find(1) expression.
  std::vector<std::string> Find(const std::string& expression) {
    Shell("cd '" + dir_.Sub("ftn") + "' && find . -type f \\( " + expression +
          " \\) | sort >'" + dir_.Sub("found") + "'");
    std::vector<std::string> files;
    std::string text = ReadFile(dir_.Sub("found"));
    for (size_t at; (at = text.find('\n')) != std::string::npos;
         text.erase(0, at + 1)) {
      files.push_back(text.substr(0, at));
    }
    return files;
  }

  static int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + 1)) {
      ++n;
    }
    return n;
  }

  testing::ScopedTempDir dir_;
  // A sleep far longer than a test, told apart from those of other tests.
  const std::string long_sleep_ = "1000." + std::to_string(getpid());
  const std::string pkt_ = dir_.Sub("pkt") + "/";
  const std::string in_ = dir_.Sub("in") + "/";
  const std::string unpacked_ = dir_.Sub("unpacked") + "/";
  std::string output_;
};

TEST_P(InterruptTest, PackLeavesThePacketInHandAndStops) {
  if (!testing::HaveProgram("zip")) GTEST_SKIP() << "zip is missing";
  const int kAddresses[][3] = {{1, 1, 1}, {2, 5020, 2}, {2, 5020, 3}};
  int n = 0;
  for (const auto& a : kAddresses) {
    for (int i = 0; i < 2; ++i, ++n) {
      WriteFile(pkt_ + "0000000" + std::to_string(n) + ".pkt",
                MakePacket(a[0], a[1], a[2], 0, "body " + std::to_string(n)));
    }
  }
  EXPECT_EQ(RunAndSignal("PACK"), 255) << output_;
  // 1:1/1 comes first; its packet in hand stays, and nothing else starts.
  EXPECT_EQ(ListDir(pkt_).size(), 6u) << output_;
  EXPECT_EQ(Count(output_, "Packing for"), 1) << output_;
  EXPECT_EQ(Count(output_, " -> "), 0) << output_;
  EXPECT_EQ(Find("-iname '*.bsy' -o -iname '*.csy'"),
            std::vector<std::string>{})
      << "busy flags left behind";
  EXPECT_EQ(Find("-name '*.??[0-9]'"), std::vector<std::string>{}) << output_;
  EXPECT_EQ(Count(ReadFile(dir_.Sub("ps")), "sleep " + long_sleep_), 0)
      << "the archiver was left running";
  EXPECT_EQ(output_.find("Memory leak"), std::string::npos) << output_;
}

TEST_P(InterruptTest, UnpackLeavesTheBundleInHandAndStops) {
  if (!testing::HaveProgram("zip")) GTEST_SKIP() << "zip is missing";
  for (int i = 1; i <= 3; ++i) {
    const std::string name = "0000000" + std::to_string(i);
    WriteFile(dir_.Sub(name + ".pkt"), MakePacket(2, 5020, 1, 0, name));
    ASSERT_EQ(Shell("zip -j -q '" + in_ + name + ".mo0' '" +
                    dir_.Sub(name + ".pkt") + "'"),
              0);
  }
  EXPECT_EQ(RunAndSignal("UNPACK"), 255) << output_;
  // The archiver had extracted its packet when it was stopped: nothing of
  // it is delivered, and its bundle stays under its own name.
  EXPECT_EQ(ListDir(in_), (std::vector<std::string>{
                              "00000001.mo0", "00000002.mo0", "00000003.mo0"}))
      << output_;
  EXPECT_EQ(ListDir(unpacked_), std::vector<std::string>{}) << output_;
  EXPECT_EQ(Count(output_, ": stopped by an interrupt"), 1) << output_;
  EXPECT_EQ(Count(output_, ": kept for a later run"), 1) << output_;
  EXPECT_EQ(Count(ReadFile(dir_.Sub("ps")), "sleep " + long_sleep_), 0)
      << "the archiver was left running";
  EXPECT_EQ(output_.find("Memory leak"), std::string::npos) << output_;
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptTest,
                         ::testing::Values(SignalCase{SIGINT, "SIGINT"},
                                           SignalCase{SIGTERM, "SIGTERM"},
                                           SignalCase{SIGHUP, "SIGHUP"}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace bundor
