// PACK of many destinations makes their adds durable together: one barrier
// for all copies and records, one for all flow lines, and the packets go
// only after both. Run as a user runs it (the real program, the shipped ZIP
// block, a BSO outbound), counted from its system calls, and stopped or
// failed at each of its barriers: one plain run later, every packet is in
// exactly one listed bundle, counted by content.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "barrier_testing.h"
#include "listed_bundles.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::ListDir;
using testing::MakeDirs;
using testing::MakePacket;
using testing::ReadFile;
using testing::RunResult;
using testing::WriteFile;

constexpr int kDestinations = 12;
constexpr size_t kHeaderSize = 58;  // of a packet, before its text

class PackGroupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::CanTrace() || !testing::HaveProgram("unzip")) {
      GTEST_SKIP() << "strace cannot trace here, or unzip is missing";
    }
  }

  // A fresh tree: one packet for each destination in PktDir; the even ones
  // have a bundle already, with one packet of an earlier run.
  void Prepare() {
    testing::Shell("rm -rf '" + dir_.Sub("t") + "'");
    MakeDirs(pkt_);
    MakeDirs(dir_.Sub("t/run"));
    WriteFile(ctl_, "MAINADDRESS 2:5020/999\nCOMPRESSFILE " BUNDOR_SOURCE_DIR
                    "/etc/compress.cfg\nINCOMINGDIR " +
                        dir_.Sub("t/in") + "\nPKTDIR " + pkt_ + "\nLOGFILE " +
                        dir_.Sub("t/bundor.log") + "\nBSOROOT " +
                        dir_.Sub("t/ftn") +
                        "\nDOMAIN fidonet 2 #outbound\nDEFAULTARCHIVER ZIP\n"
                        "DEFAULTFLAVOUR NORMAL\nQUIET YES\n");
    made_.clear();
    for (int node = 2; node <= kDestinations; node += 2) {
      AddPacket(node, "earlier");
    }
    ASSERT_EQ(Pack().exit_code, 0);
    for (int node = 1; node <= kDestinations; ++node) AddPacket(node, "now");
  }

  void AddPacket(int node, const std::string& when) {
    const std::string text = when + " for node " + std::to_string(node);
    WriteFile(pkt_ + when + std::to_string(node) + ".pkt",
              MakePacket(2, 5020, node, 0, text));
    made_.push_back(text);
  }

  RunResult Pack(const std::vector<std::string>& before = {}) {
    std::vector<std::string> argv = before;
    argv.push_back(testing::BundorBinary());
    argv.push_back("-C" + ctl_);
    argv.push_back("PACK");
    return testing::RunProgram(argv, dir_.Sub("t/run"));
  }

  testing::TracedRun Runner() {
    return
        [this](const std::vector<std::string>& words) { return Pack(words); };
  }
  std::string Trace() const { return dir_.Sub("trace"); }

  // How often each packet's text is found: in a listed bundle, or still
  // waiting in PktDir when `waiting`. Unlisted bundles and hidden leftovers
  // go to `stray`.
  std::map<std::string, int> Count(bool waiting,
                                   std::vector<std::string>* stray) {
    std::map<std::string, int> held;
    for (const std::string& text : made_) held[text] = 0;
    const std::string outbound = dir_.Sub("t/ftn/outbound/");
    std::vector<std::string> listed;
    for (const std::string& name : ListDir(outbound)) {
      if (name.size() > 4 && name.substr(name.size() - 4) == ".flo") {
        for (const std::string& b : testing::ListedBundles(outbound + name)) {
          listed.push_back(b);
        }
      }
    }
    for (const std::string& bundle : listed) {
      for (const std::string& packet : testing::BundleContents(
               "unzip -o -j -qq @B@", bundle, dir_.Sub("x"))) {
        ++held[packet.substr(kHeaderSize)];
      }
    }
    for (const std::string& name : ListDir(outbound)) {
      const bool flow =
          name.size() > 4 && name.substr(name.size() - 4) == ".flo";
      if (name[0] == '.' ||
          (!flow && std::find(listed.begin(), listed.end(), outbound + name) ==
                        listed.end())) {
        stray->push_back(name);
      }
    }
    if (!waiting) return held;
    for (const std::string& name : ListDir(pkt_)) {
      ++held[ReadFile(pkt_ + name).substr(kHeaderSize)];
    }
    return held;
  }

  testing::ScopedTempDir dir_;
  const std::string pkt_ = dir_.Sub("t/pkt/");
  const std::string ctl_ = dir_.Sub("t/bundor.ctl");
  std::vector<std::string> made_;
};

// Fewer syncs than destinations: the new bundles share their barriers; a
// replaced bundle has one of its own (its watch ends at its rename).
TEST_F(PackGroupTest, ManyDestinationsShareTheirBarriers) {
  Prepare();
  testing::ExpectSharedBarriers(testing::SyncCalls(Runner(), Trace()),
                                kDestinations);
  EXPECT_EQ(ListDir(pkt_), std::vector<std::string>{});
  std::vector<std::string> stray;
  testing::ExpectEachOnce(Count(false, &stray), "");
  EXPECT_EQ(stray, std::vector<std::string>{});
}

// Each barrier of the run killed or failed in turn. A failed one erases
// nothing it covers and says so; the next run finishes the rest.
TEST_F(PackGroupTest, EveryPacketOnceWhereverABarrierStops) {
  Prepare();
  const size_t barriers = testing::SyncCalls(Runner(), Trace()).size();
  ASSERT_GE(barriers, 2u);
  testing::ForEachStoppedBarrier(barriers, [this](const auto& words,
                                                  bool killed) {
    Prepare();
    const RunResult stopped = Pack(words);
    std::vector<std::string> stray;
    testing::ExpectEachOnce(Count(true, &stray), stopped.out, true);
    if (!killed) {
      EXPECT_NE(stopped.out.find("to disk"), std::string::npos) << stopped.out;
      // Whichever barrier failed, the packets it covers are still here.
      EXPECT_NE(ListDir(pkt_), std::vector<std::string>{}) << stopped.out;
    }
    const RunResult plain = Pack();
    EXPECT_EQ(plain.exit_code, 0) << plain.out;
    EXPECT_EQ(ListDir(pkt_), std::vector<std::string>{}) << plain.out;
    stray.clear();
    testing::ExpectEachOnce(Count(false, &stray), stopped.out + plain.out);
    EXPECT_EQ(stray, std::vector<std::string>{}) << stopped.out << plain.out;
  });
}

}  // namespace
}  // namespace bundor
