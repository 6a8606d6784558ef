// SIGINT, SIGTERM and SIGHUP sent to the real program while an archiver
// works, from outside or by the archiver itself (one that then ends at
// once, one that waits, one that ignores SIGTERM): the archiver is stopped,
// the item in hand stays as it was (packet in PktDir, bundle in the inbound
// under its name, nothing delivered), the busy flags go, the rest waits for
// the next run, and the exit code is 255 without waiting for the archiver
// to end by itself.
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

// A zip that notes its process group (its shell leads it), which also
// marks its start, then does what @SEND@ says (nothing, or send a signal to
// the program), and waits far longer than any test may take before it
// adds; as EXTRACT, it extracts first. @TRAP@ may make it ignore SIGTERM.
// The commands stay short: the paths are long, and so is a command near
// the limit of a command line.
const char kSlowArchiver[] =
    "ARCHIVER SLOWZIP\n"
    "  IDENT 0,504B0304\n"
    "  ADD @TRAP@echo $$ >@DIR@/group; @SEND@sleep @LONG@; zip -j -q %a %f\n"
    "  EXTRACT @TRAP@unzip -o -j -qq -C %a %f && echo $$ >@DIR@/group && "
    "@SEND@sleep @LONG@\n"
    "END\n";

// Who sends the signal.
enum class Sender {
  kOutside,       // the test, once the archiver has started
  kArchiver,      // the archiver, which then waits
  kArchiverDone,  // the archiver, which then ends at once, successfully
  kDeafArchiver,  // the archiver, which ignores SIGTERM and waits
};

struct SignalCase {
  int number;
  const char* name;
  Sender sender = Sender::kOutside;
};

std::string Replaced(std::string text, const std::string& from,
                     const std::string& to) {
  for (size_t at; (at = text.find(from)) != std::string::npos;) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The archiver for the case: what it sends, and whether it then waits.
std::string SlowArchiver(const SignalCase& c, const std::string& dir,
                         const std::string& long_sleep) {
  const std::string send = "kill -" + std::string(c.name + 3) + " $PPID";
  std::string archiver = Replaced(kSlowArchiver, "@DIR@", dir);
  archiver = Replaced(archiver, "@LONG@", long_sleep);
  archiver = Replaced(archiver, "@TRAP@",
                      c.sender == Sender::kDeafArchiver ? "trap '' TERM; " : "");
  switch (c.sender) {
    case Sender::kOutside:
      return Replaced(archiver, "@SEND@", "");
    case Sender::kArchiverDone:
      return Replaced(archiver, "@SEND@", send + "; exit 0; ");
    default:
      return Replaced(archiver, "@SEND@", send + "; ");
  }
}

class InterruptTest : public ::testing::TestWithParam<SignalCase> {
 protected:
  void SetUp() override {
    const std::string archiver =
        SlowArchiver(GetParam(), dir_.path(), long_sleep_);
    WriteFile(dir_.Sub("compress.cfg"), archiver);
    WriteFile(
        dir_.Sub("bundor.ctl"),
        "MAINADDRESS 2:5020/1\nCOMPRESSFILE " + dir_.Sub("compress.cfg") +
            "\nINCOMINGDIR " + in_ + "\nUNPACKDIR " + unpacked_ + "\nPKTDIR " +
            pkt_ + "\nLOGFILE " + dir_.Sub("bundor.log") + "\nBSOROOT " +
            dir_.Sub("ftn") +
            "\nDOMAIN fidonet 2,1,3,4,5,6 #outbound\n"
            "DEFAULTARCHIVER SLOWZIP\nDEFAULTFLAVOUR NORMAL\nQUIET YES\n");
    for (const std::string& d :
         {pkt_, in_, unpacked_, dir_.Sub("run"), dir_.Sub("ftn")}) {
      MakeDirs(d);
    }
  }

  // Runs the command, sends the signal once the first archiver has started
  // (unless the archiver sends it), and gives the exit code.
  int RunAndSignal(const std::string& command) {
    const int pid =
        testing::StartBundor({"-C" + dir_.Sub("bundor.ctl"), command},
                             dir_.Sub("run"), dir_.Sub("out"));
    EXPECT_TRUE(testing::WaitForFile(dir_.Sub("group"), pid))
        << "no archiver started";
    if (GetParam().sender == Sender::kOutside) kill(pid, GetParam().number);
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

  // The lines of the run's log on the console, without their times.
  std::vector<std::string> Events() const {
    std::vector<std::string> events;
    std::string text = output_;
    for (size_t at; (at = text.find('\n')) != std::string::npos;
         text.erase(0, at + 1)) {
      const std::string line = text.substr(0, at);
      if (line.size() > 11 && line[1] == ' ' && line[4] == ':') {
        events.push_back(line.substr(0, 2) + line.substr(11));
      }
    }
    return events;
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
  std::vector<std::string> names;
  std::vector<std::string> packets;
  for (const auto& a : kAddresses) {
    for (int i = 0; i < 2; ++i) {
      const std::string n = std::to_string(packets.size());
      names.push_back("0000000" + n + ".pkt");
      packets.push_back(MakePacket(a[0], a[1], a[2], 0, "body " + n));
      WriteFile(pkt_ + names.back(), packets.back());
    }
  }
  EXPECT_EQ(RunAndSignal("PACK"), 255) << output_;
  // 1:1/1 comes first; its packet in hand stays, and nothing else starts.
  EXPECT_EQ(ListDir(pkt_), names) << output_;
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(ReadFile(pkt_ + names[i]), packets[i]) << names[i];
  }
  const std::vector<std::string> events = Events();
  ASSERT_EQ(events.size(), 2u) << output_;
  EXPECT_EQ(events[0], "p Packing for 1:1/1@fidonet");
  EXPECT_EQ(Count(output_, "Packing for"), 1) << output_;
  EXPECT_EQ(Count(output_, " -> "), 0) << output_;
  EXPECT_EQ(Find("-name '*.?lo'"), std::vector<std::string>{}) << output_;
  EXPECT_FALSE(Exists(dir_.Sub("ftn/outbound"))) << output_;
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
  std::vector<std::string> bundles;
  for (int i = 1; i <= 3; ++i) {
    const std::string name = "0000000" + std::to_string(i);
    WriteFile(dir_.Sub(name + ".pkt"), MakePacket(2, 5020, 1, 0, name));
    ASSERT_EQ(Shell("zip -j -q '" + in_ + name + ".mo0' '" +
                    dir_.Sub(name + ".pkt") + "'"),
              0);
    bundles.push_back(ReadFile(in_ + name + ".mo0"));
  }
  EXPECT_EQ(RunAndSignal("UNPACK"), 255) << output_;
  // The archiver had extracted its packet when it was stopped: nothing of
  // it is delivered, and its bundle stays under its own name.
  EXPECT_EQ(ListDir(in_), (std::vector<std::string>{
                              "00000001.mo0", "00000002.mo0", "00000003.mo0"}))
      << output_;
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(ReadFile(in_ + "0000000" + std::to_string(i) + ".mo0"),
              bundles[i - 1]);
  }
  const std::vector<std::string> events = Events();
  ASSERT_EQ(events.size(), 2u) << output_;
  const std::string treated = events[0].substr(2, 12);
  EXPECT_EQ(events[0], "! " + treated + ": stopped by an interrupt");
  EXPECT_EQ(events[1], "u " + treated + ": kept for a later run");
  EXPECT_EQ(ListDir(unpacked_), std::vector<std::string>{}) << output_;
  EXPECT_EQ(Count(output_, ": stopped by an interrupt"), 1) << output_;
  EXPECT_EQ(Count(output_, ": kept for a later run"), 1) << output_;
  EXPECT_EQ(Count(ReadFile(dir_.Sub("ps")), "sleep " + long_sleep_), 0)
      << "the archiver was left running";
  EXPECT_EQ(output_.find("Memory leak"), std::string::npos) << output_;
}

std::string CaseName(const ::testing::TestParamInfo<SignalCase>& info) {
  static const char* const kBy[] = {"", "ByTheArchiver", "ByAnArchiverThatEnds",
                                    "ByAnArchiverThatIgnoresIt"};
  return std::string(info.param.name) +
         kBy[static_cast<int>(info.param.sender)];
}

INSTANTIATE_TEST_SUITE_P(
    Signals, InterruptTest,
    ::testing::Values(SignalCase{SIGINT, "SIGINT"},
                      SignalCase{SIGTERM, "SIGTERM"},
                      SignalCase{SIGHUP, "SIGHUP"},
                      SignalCase{SIGINT, "SIGINT", Sender::kArchiver},
                      SignalCase{SIGTERM, "SIGTERM", Sender::kArchiverDone},
                      SignalCase{SIGTERM, "SIGTERM", Sender::kDeafArchiver}),
    CaseName);

}  // namespace
}  // namespace bundor
