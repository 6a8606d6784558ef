// SIGINT, SIGTERM and SIGHUP sent to the real program from outside while an
// archiver works: the item in hand finishes, the busy flags go, the rest
// waits for the next run, and the exit code is 255.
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

// A zip that notes its start and then takes its time, so that the signal
// arrives while it runs.
const char kSlowArchiver[] =
    "ARCHIVER SLOWZIP\n"
    "  IDENT 0,504B0304\n"
    "  ADD touch @DIR@/started; sleep 1; zip -j -q %a %f\n"
    "  EXTRACT touch @DIR@/started; sleep 1; unzip -o -j -qq -C %a %f\n"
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
    for (int i = 0; i < 1000 && !Exists(dir_.Sub("started")); ++i) {
      usleep(10000);
    }
    EXPECT_TRUE(Exists(dir_.Sub("started"))) << "no archiver started";
    kill(pid, GetParam().number);
    const int code = testing::WaitExitCode(pid);
    output_ = ReadFile(dir_.Sub("out"));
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
  const std::string pkt_ = dir_.Sub("pkt") + "/";
  const std::string in_ = dir_.Sub("in") + "/";
  const std::string unpacked_ = dir_.Sub("unpacked") + "/";
  std::string output_;
};

TEST_P(InterruptTest, PackFinishesThePacketInHandAndStops) {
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
  // 1:1/1 comes first; its first packet was in hand and was packed whole.
  EXPECT_EQ(ListDir(pkt_).size(), 5u) << output_;
  EXPECT_EQ(Count(output_, "Packing for"), 1) << output_;
  EXPECT_EQ(Count(output_, " -> "), 1) << output_;
  EXPECT_EQ(Find("-iname '*.bsy' -o -iname '*.csy'"),
            std::vector<std::string>{})
      << "busy flags left behind";
  const std::vector<std::string> bundles = Find("-name '*.??[0-9]'");
  ASSERT_EQ(bundles.size(), 1u) << output_;
  const std::string listing = dir_.Sub("listing");
  EXPECT_EQ(Shell("unzip -Z1 '" + dir_.Sub("ftn") + "/" + bundles[0] + "' >'" +
                  listing + "'"),
            0);
  const std::string members = ReadFile(listing);
  EXPECT_EQ(Count(members, ".pkt"), 1) << members;
  // One of the two packets of 1:1/1 (the search order is the directory's),
  // and no longer in the packet directory.
  const std::string packed = members.substr(0, members.find('\n'));
  EXPECT_TRUE(packed == "00000000.pkt" || packed == "00000001.pkt") << packed;
  EXPECT_FALSE(Exists(pkt_ + packed)) << packed;
  EXPECT_EQ(output_.find("Memory leak"), std::string::npos) << output_;
}

TEST_P(InterruptTest, UnpackFinishesTheBundleInHandAndStops) {
  if (!testing::HaveProgram("zip")) GTEST_SKIP() << "zip is missing";
  for (int i = 1; i <= 3; ++i) {
    const std::string name = "0000000" + std::to_string(i);
    WriteFile(dir_.Sub(name + ".pkt"), MakePacket(2, 5020, 1, 0, name));
    ASSERT_EQ(Shell("zip -j -q '" + in_ + name + ".mo0' '" +
                    dir_.Sub(name + ".pkt") + "'"),
              0);
  }
  EXPECT_EQ(RunAndSignal("UNPACK"), 255) << output_;
  const std::vector<std::string> left = ListDir(in_);
  EXPECT_EQ(left.size(), 2u) << output_;
  for (const std::string& name : left) {
    EXPECT_NE(name.find(".mo0"), std::string::npos) << name << " was renamed";
  }
  const std::vector<std::string> packets = ListDir(unpacked_);
  ASSERT_EQ(packets.size(), 1u) << output_;
  EXPECT_EQ(ReadFile(unpacked_ + packets[0]), ReadFile(dir_.Sub(packets[0])))
      << "packet not whole";
  EXPECT_FALSE(Exists(in_ + packets[0].substr(0, 8) + ".mo0"));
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
