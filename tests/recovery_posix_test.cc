// Recovery after a crash, with the real program and real zip: a busy flag
// left by a run that died is removed by the next run, which then packs the
// destination, without anybody's help; a flag of a run that is alive keeps
// the destination busy; and two runs that find the same dead flag never
// both hold the destination.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "pack/pack_testing.h"
#include "support/platform/platform.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::ListDir;
using testing::ReadFile;
using testing::WriteFile;
using Lines = std::vector<std::string>;

// The archiver of these tests: "<mode> <bundle> <packet>" adds the packet
// with zip. Mode "before" marks that it has started and waits to be killed
// before zip runs; "after" marks and waits to be killed once zip has added
// the packet; "hold" fails
// (exit code 9) unless the busy flag on disk names one of its ancestors, the
// run that started it, and unless no other run is inside it meanwhile.
const char kTestZip[] =
    "#!/bin/sh\n"
    "mode=$1\n"
    "shift\n"
    "if [ \"$mode\" = before ]; then touch '@DIR@/mark'; exec sleep 1000; "
    "fi\n"
    "if [ \"$mode\" = hold ]; then\n"
    "  owner=$(head -n 1 '@FLAG@')\n"
    "  p=$$\n"
    "  while [ \"$p\" -gt 1 ] && [ \"$p\" != \"$owner\" ]; do\n"
    "    p=$(cut -d ' ' -f 4 /proc/$p/stat)\n"
    "  done\n"
    "  [ \"$p\" = \"$owner\" ] || exit 9\n"
    "  mkdir '@DIR@/holder' || exit 9\n"
    "  sleep 0.1\n"
    "  rmdir '@DIR@/holder'\n"
    "fi\n"
    "zip -j -q \"$1\" \"$2\" || exit\n"
    "if [ \"$mode\" = after ]; then touch '@DIR@/mark'; exec sleep 1000; "
    "fi\n"
    "exit 0\n";

// The body token of a packet: "token <n> end".
std::string Token(int n) { return "token " + std::to_string(n) + " end"; }

std::set<std::string> TokensIn(const std::string& text) {
  static const std::regex kToken("token [0-9]+ end");
  std::set<std::string> tokens;
  for (std::sregex_iterator it(text.begin(), text.end(), kToken), end;
       it != end; ++it) {
    tokens.insert(it->str());
  }
  return tokens;
}

class RecoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::HaveProgram("zip") || !testing::HaveProgram("unzip")) {
      GTEST_SKIP() << "zip or unzip is missing";
    }
    for (const std::string& d : {pkt_, dir_.Sub("in"), dir_.Sub("run")}) {
      testing::MakeDirs(d);
    }
    std::string script = kTestZip;
    Replace(&script, "@DIR@", dir_.path());
    Replace(&script, "@FLAG@", flag_);
    WriteFile(dir_.Sub("testzip"), script);
    ASSERT_EQ(0, testing::Shell("chmod +x '" + dir_.Sub("testzip") + "'"));
    WriteConfig("zip");
  }

  static void Replace(std::string* text, const std::string& from,
                      const std::string& to) {
    for (size_t at; (at = text->find(from)) != std::string::npos;) {
      text->replace(at, from.size(), to);
    }
  }

  // The configuration, with the test archiver in the mode given.
  void WriteConfig(const std::string& mode) {
    WriteFile(dir_.Sub("compress.cfg"),
              "ARCHIVER TESTZIP\n  IDENT 0,504B0304\n  ADD " +
                  dir_.Sub("testzip") + " " + mode + " %a %f\nEND\n");
    WriteFile(dir_.Sub("bundor.ctl"),
              "MAINADDRESS 2:5020/1\nCOMPRESSFILE " + dir_.Sub("compress.cfg") +
                  "\nINCOMINGDIR " + dir_.Sub("in") + "\nPKTDIR " + pkt_ +
                  "\nLOGFILE " + log_ + "\nBSOROOT " + dir_.Sub("ftn") +
                  "\nDOMAIN fidonet 2,1 #outbound\nDEFAULTARCHIVER TESTZIP\n"
                  "DEFAULTFLAVOUR NORMAL\nQUIET YES\n");
  }

  // Packets with unique body tokens, for 2:5020/node, or spread over
  // 2:5020/2 to 2:5020/4 when node is 0.
  void MakePackets(int count, int node = 0) {
    for (int i = 0; i < count; ++i, ++made_) {
      char name[16];
      std::snprintf(name, sizeof name, "%08x.pkt", made_);
      WriteFile(pkt_ + name,
                testing::MakePacket(2, 5020, node != 0 ? node : 2 + made_ % 3,
                                    0, Token(made_)));
    }
  }

  testing::RunResult Pack() {
    return testing::RunBundor({"-C" + dir_.Sub("bundor.ctl"), "PACK"},
                              dir_.Sub("run"));
  }

  // The tokens of the packets waiting in PktDir and of those in bundles
  // that a flow file announces: what the mailer would deliver.
  std::set<std::string> Delivered() {
    std::set<std::string> tokens;
    for (const std::string& name : ListDir(pkt_)) {
      for (const std::string& t : TokensIn(ReadFile(pkt_ + name))) {
        tokens.insert(t);
      }
    }
    testing::Shell(
        "cd '" + outbound_ + "' && for b in $(cat *.flo 2>/dev/null | " +
        "tr -d '\\r^'); do [ -e \"$b\" ] && unzip -p \"$b\"; done >'" +
        dir_.Sub("members") + "' 2>/dev/null");
    for (const std::string& t : TokensIn(ReadFile(dir_.Sub("members")))) {
      tokens.insert(t);
    }
    return tokens;
  }

  int Lost() {
    const std::set<std::string> delivered = Delivered();
    int lost = 0;
    for (int n = 0; n < made_; ++n) lost += delivered.count(Token(n)) == 0;
    return lost;
  }

  // Busy flags below the outbound.
  Lines Flags() {
    Lines flags;
    for (const std::string& name : ListDir(outbound_)) {
      if (name.size() > 4 && name.substr(name.size() - 4) == ".bsy") {
        flags.push_back(outbound_ + name);
      }
    }
    return flags;
  }

  int CountLines(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = 0; (at = text.find(part, at)) != std::string::npos;
         at += part.size()) {
      ++n;
    }
    return n;
  }

  testing::ScopedTempDir dir_;
  const std::string pkt_ = dir_.Sub("pkt") + "/";
  const std::string log_ = dir_.Sub("bundor.log");
  const std::string outbound_ = dir_.Sub("ftn/outbound") + "/";
  const std::string flag_ = outbound_ + "139c0002.bsy";
  int made_ = 0;
};

std::string PackerFlag(int64_t pid) {
  return std::to_string(pid) + "\nbundor " + HostName() + "\n";
}

TEST_F(RecoveryTest, FlagOfADeadRunIsRemovedAndTheDestinationPacked) {
  MakePackets(3);
  const int64_t dead = testing::DeadProcessId();
  WriteFile(flag_, PackerFlag(dead));
  const testing::RunResult r = Pack();
  EXPECT_EQ(0, r.exit_code) << r.out;
  const Lines log = testing::LogFileLines(log_);
  ASSERT_GE(log.size(), 2u) << r.out;
  EXPECT_EQ("! Removed stale busy flag " + flag_ + " of process " +
                std::to_string(dead) + ", which no longer runs",
            log[0]);
  EXPECT_EQ("p Packing for 2:5020/2@fidonet", log[1]);
  EXPECT_EQ(Lines{}, ListDir(pkt_)) << r.out;
  EXPECT_EQ(Lines{}, Flags());
  EXPECT_EQ(0, Lost());
}

// A run with no mail for a node still sweeps what a dead run left in the
// outbound directories it works in: the node's flag (in a zone and a point
// directory), the flag's temporary file and the work directory. Another
// program's flag and a live run's stay.
TEST_F(RecoveryTest, DeadRunsFlagOfANodeWithNoMailIsRemoved) {
  const int64_t dead = testing::DeadProcessId();
  const std::string zone1 = dir_.Sub("ftn/outbound.001/");
  const std::string point = outbound_ + "139c0003.pnt/";
  testing::MakeDirs(zone1);
  testing::MakeDirs(point);
  const std::string pid = std::to_string(dead);
  const Lines gone = {flag_, zone1 + "00010001.bsy", point + "00000007.bsy",
                      outbound_ + ".bundor-" + pid,
                      outbound_ + ".139c0004.bsy." + pid + ".tmp"};
  for (size_t i = 0; i < gone.size(); ++i) {
    if (i == 3) {
      testing::MakeDirs(gone[i]);
      WriteFile(gone[i] + "/x.mo0", "copy");
    } else {
      WriteFile(gone[i], PackerFlag(dead));
    }
  }
  const std::string mailer = outbound_ + "139c0005.bsy";
  const std::string alive = outbound_ + "139c0006.bsy";
  WriteFile(mailer, pid + "\n");
  WriteFile(alive, PackerFlag(getpid()));
  const testing::RunResult r = Pack();
  EXPECT_EQ(0, r.exit_code) << r.out;
  const std::string log = ReadFile(log_);
  for (size_t i = 0; i < gone.size(); ++i) {
    EXPECT_FALSE(testing::Exists(gone[i])) << gone[i];
    const std::string line =
        i < 3 ? "Removed stale busy flag " + gone[i] + " of process " + pid +
                    ", which no longer runs"
              : "Removed " + gone[i] + ", left by a stopped run";
    EXPECT_EQ(1, CountLines(log, line)) << log;
  }
  EXPECT_EQ(pid + "\n", ReadFile(mailer));
  EXPECT_EQ(PackerFlag(getpid()), ReadFile(alive));
  EXPECT_EQ(1, CountLines(log, "Nothing to pack.")) << log;
}

TEST_F(RecoveryTest, FlagsOfOthersKeepTheDestinationBusy) {
  const std::string self = std::to_string(getpid());
  const std::string dead = std::to_string(testing::DeadProcessId());
  const Lines contents = {
      "",                                      // no process id
      dead + "\n",                             // a mailer's, process gone
      self + "\nbundor " + HostName() + "\n",  // a packer here, alive
      dead + "\nbundor elsewhere.example\n",   // a packer elsewhere
  };
  MakePackets(1);
  for (const std::string& content : contents) {
    WriteFile(flag_, content);
    const testing::RunResult r = Pack();
    EXPECT_EQ(0, r.exit_code) << r.out;
    EXPECT_EQ(Lines{"p 2:5020/2@fidonet busy"}, testing::LogFileLines(log_))
        << content;
    EXPECT_EQ(content, ReadFile(flag_));
    EXPECT_EQ(1u, ListDir(pkt_).size());
    std::remove(log_.c_str());
  }
}

// Runs that start together on one dead flag: one of them takes the
// destination; while it packs, the flag on disk is its own and no other
// run is inside the archiver (the mode "hold" fails otherwise).
TEST_F(RecoveryTest, RunsThatFindTheSameDeadFlagNeverBothHoldIt) {
  WriteConfig("hold");
  const int kRounds = 6;
  const int kRuns = 4;
  int taken = 0;
  for (int round = 0; round < kRounds; ++round) {
    MakePackets(2, 2);
    const int64_t dead = testing::DeadProcessId();
    WriteFile(flag_, PackerFlag(dead));
    std::vector<int> pids;
    for (int i = 0; i < kRuns; ++i) {
      pids.push_back(testing::StartBundor(
          {"-C" + dir_.Sub("bundor.ctl"), "PACK"}, dir_.Sub("run"),
          dir_.Sub("out" + std::to_string(i))));
    }
    std::string out;
    for (int i = 0; i < kRuns; ++i) {
      EXPECT_EQ(0, testing::WaitExitCode(pids[i]));
      out += ReadFile(dir_.Sub("out" + std::to_string(i)));
    }
    EXPECT_EQ(std::string::npos, out.find("rc=#9")) << out;
    EXPECT_EQ(1, CountLines(out, "Removed stale busy flag")) << out;
    taken += CountLines(out, "Packing for 2:5020/2@fidonet") > 0;
    EXPECT_EQ(Lines{}, Flags()) << out;
  }
  EXPECT_EQ(kRounds, taken);
  WriteConfig("zip");
  EXPECT_EQ(0, Pack().exit_code);
  EXPECT_EQ(Lines{}, ListDir(pkt_));
  EXPECT_EQ(0, Lost());
}

// SIGKILL to the whole process group (the archiver too) while PACK works;
// then the next run alone, as cron starts it, with no flag removed by hand.
TEST_F(RecoveryTest, NextRunAloneFinishesTheWorkOfAKilledRun) {
  static const char* kModeOf[] = {"before", "after", "zip"};
  std::mt19937 random(20261217);
  const int kRounds = 12;
  int recovered = 0;
  int marked = 0;  // rounds killed at the archiver's mark
  for (int round = 0; round < kRounds; ++round) {
    MakePackets(6);
    WriteConfig(kModeOf[round % 3]);
    std::remove(dir_.Sub("mark").c_str());
    const int pid =
        testing::StartBundor({"-C" + dir_.Sub("bundor.ctl"), "PACK"},
                             dir_.Sub("run"), dir_.Sub("out"));
    const bool at_mark = round % 3 != 2;
    if (at_mark) {
      ASSERT_TRUE(testing::WaitForFile(dir_.Sub("mark"), pid));
    } else {
      usleep(std::uniform_int_distribution<int>(0, 60000)(random));
    }
    testing::KillAndReap(pid);
    ASSERT_EQ(0, Lost()) << "after kill " << round + 1;
    const size_t left = Flags().size();
    // The archiver runs while the packer holds the flag.
    if (at_mark) {
      EXPECT_GT(left, 0u) << "round " << round + 1;
    }
    marked += at_mark;
    WriteConfig("zip");
    std::remove(log_.c_str());
    const testing::RunResult r = Pack();
    EXPECT_EQ(0, r.exit_code) << r.out;
    EXPECT_EQ(Lines{}, ListDir(pkt_)) << "round " << round + 1 << r.out;
    EXPECT_EQ(Lines{}, Flags()) << r.out;
    EXPECT_EQ(static_cast<int>(left),
              CountLines(ReadFile(log_), "Removed stale busy flag"))
        << r.out;
    recovered += left > 0;
    ASSERT_EQ(0, Lost()) << "after the run that followed kill " << round + 1;
  }
  std::printf("PACK killed %d times, %d flags recovered, %d packets, 0 lost\n",
              kRounds, recovered, made_);
  // The kills met the packer holding its flag, not only before or after.
  EXPECT_GE(recovered, marked);
}

}  // namespace
}  // namespace bundor
