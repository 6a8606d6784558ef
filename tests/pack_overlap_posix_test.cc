// PACK runs that overlap, and a packet another user is still writing, with
// the real program and real zip.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "listed_bundles.h"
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

class PackOverlapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::HaveProgram("zip") || !testing::HaveProgram("unzip")) {
      GTEST_SKIP() << "zip or unzip is missing";
    }
    MakeDirs(pkt_);
    MakeDirs(dir_.Sub("run"));
    WriteFile(dir_.Sub("bundor.ctl"),
              "MAINADDRESS 2:5020/1\nCOMPRESSFILE " BUNDOR_SOURCE_DIR
              "/etc/compress.cfg\nINCOMINGDIR " +
                  dir_.Sub("in") + "\nPKTDIR " + pkt_ + "\nLOGFILE " + log_ +
                  "\nBSOROOT " + dir_.Sub("ftn") +
                  "\nDOMAIN fidonet 2 #outbound\nDEFAULTARCHIVER ZIP\n"
                  "DEFAULTFLAVOUR NORMAL\nQUIET YES\nNAMEFORMAT TIME\n");
  }

  std::vector<std::string> Args() const {
    return {"-C" + dir_.Sub("bundor.ctl"), "PACK"};
  }

  // Checks that each listed bundle holds its own node's packets only, by
  // the token in their bodies; the tokens found go into `found`.
  int Misrouted(std::set<std::string>* found) {
    int misrouted = 0;
    for (int node = 2; node <= 5; ++node) {
      char flow[32];
      std::snprintf(flow, sizeof flow, "ftn/outbound/139c%04x.flo", node);
      const std::string mark = " for /" + std::to_string(node) + ";";
      for (const std::string& bundle : testing::ListedBundles(dir_.Sub(flow))) {
        for (const std::string& body :
             testing::BundleContents("unzip -qq @B@", bundle, dir_.Sub("x"))) {
          const std::string token = body.substr(body.find("token"));
          found->insert(token);
          if (token.find(mark) == std::string::npos) {
            ++misrouted;
            ADD_FAILURE() << token << " in " << bundle << " of /" << node;
          }
        }
      }
    }
    return misrouted;
  }

  testing::ScopedTempDir dir_;
  const std::string pkt_ = dir_.Sub("pkt") + "/";
  const std::string log_ = dir_.Sub("bundor.log");
};

// Cron started a run while the last one was still at work. The two runs
// give time names in the same seconds, for different nodes, in one
// directory; each bundle must hold its own node's packets only.
TEST_F(PackOverlapTest, TwoTimeRunsAtOnceKeepTheNodesApart) {
  std::set<std::string> made;
  int serial = 0;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 24; ++i, ++serial) {
      const int node = 2 + serial % 4;
      char name[16];
      std::snprintf(name, sizeof name, "%08x.pkt", serial);
      const std::string token = "token " + std::to_string(serial) + " for /" +
                                std::to_string(node) + ";";
      WriteFile(pkt_ + name, MakePacket(2, 5020, node, 0, token));
      made.insert(token);
    }
    const int first =
        testing::StartBundor(Args(), dir_.Sub("run"), dir_.Sub("out1"));
    const int second =
        testing::StartBundor(Args(), dir_.Sub("run"), dir_.Sub("out2"));
    EXPECT_EQ(testing::WaitExitCode(first), 0);
    EXPECT_EQ(testing::WaitExitCode(second), 0);
  }
  // What a busy node kept for later goes now.
  EXPECT_EQ(testing::RunBundor(Args(), dir_.Sub("run")).exit_code, 0);
  EXPECT_EQ(ListDir(pkt_), std::vector<std::string>{});
  std::set<std::string> found;
  EXPECT_EQ(Misrouted(&found), 0) << ReadFile(log_);
  std::string missing;
  for (const std::string& token : made) {
    if (found.count(token) == 0) missing += token + " ";
  }
  EXPECT_EQ(missing, "") << ReadFile(log_);
}

// The tosser runs as another user and is still writing a packet. The lock
// test of an unprivileged packer cannot see that user's open files: the
// packet counts as in use while it has changed in the last seconds.
TEST_F(PackOverlapTest, PacketAnotherUserIsWritingStays) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to play two users";
  ASSERT_TRUE(testing::HaveProgram("setpriv"));
  const std::string packet = pkt_ + "00000001.pkt";
  WriteFile(packet, MakePacket(2, 5020, 2, 0, "token half;"));
  WriteFile(log_, "");
  ASSERT_EQ(Shell("chmod -R a+rwX '" + dir_.path() + "' && chown daemon '" +
                  packet + "'"),
            0);
  // The tosser holds the packet open for writing and has just written; its
  // pid file appears whole (by a rename) once it does.
  const std::string pid_file = dir_.Sub("tosser.pid");
  ASSERT_EQ(Shell("setpriv --reuid=daemon --regid=daemon --clear-groups "
                  "sh -c 'exec 3>>\"$0\"; touch \"$0\"; echo $$ >\"$1.new\"; "
                  "mv \"$1.new\" \"$1\"; exec sleep 1000' '" +
                  packet + "' '" + pid_file + "' & until [ -e '" + pid_file +
                  "' ]; do sleep 0.01; done"),
            0);
  const std::vector<std::string> nobody = {"setpriv", "--reuid=nobody",
                                           "--regid=nogroup", "--clear-groups"};
  std::vector<std::string> argv = nobody;
  argv.push_back(testing::BundorBinary());
  for (const std::string& a : Args()) argv.push_back(a);
  testing::RunResult r = testing::RunProgram(argv, dir_.Sub("run"));
  const int tosser = std::stoi(ReadFile(pid_file));
  kill(tosser, SIGKILL);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(ReadFile(log_).find(packet + " is locked"), std::string::npos)
      << ReadFile(log_);
  EXPECT_EQ(ListDir(pkt_), std::vector<std::string>{"00000001.pkt"});
  // Written in full and left alone for a while: packed.
  ASSERT_EQ(Shell("touch -d '-1 minute' '" + packet + "'"), 0);
  r = testing::RunProgram(argv, dir_.Sub("run"));
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(ListDir(pkt_), std::vector<std::string>{}) << ReadFile(log_);
}

}  // namespace
}  // namespace bundor
