// A campaign of kills of the whole process group (the packer and the
// archiver it runs) at random moments of PACK runs, with real zip, arj, 7z
// and arc, one archiver per node, bundles of four nodes in one outbound
// directory, in four stretches: TIME and CRC names, ADDMANY on and off.
// After every kill each packet is still in PktDir, in a bundle its own
// node's flow file lists and its archiver reads, or was sent before; none
// is lost and none is in another node's bundle. After a last plain run each
// packet was sent or is listed exactly once, and no bundle is left that no
// flow file lists. Packets are told apart by a token in their body, never
// by their file names.
//
// The suite runs a short campaign; BUNDOR_KILL_CAMPAIGN=<kills> runs a long
// one (scripts/kill-campaign.sh) and prints its figures.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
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

struct Node {
  int node;  // 2:5020/<node>
  const char* archiver;
  const char* program;
  const char* extract;  // run in the directory to fill; @B@ the bundle
};

const Node kNodes[] = {
    {2, "ZIP", "zip", "unzip -o -j -qq @B@"},
    {3, "ARJ", "arj", "arj e -y @B@ >/dev/null"},
    {4, "7Z", "7z", "7z e -y @B@ >/dev/null"},
    {5, "ARC", "arc", "arc e @B@ >/dev/null"},
};

int CampaignKills() {
  const char* value = std::getenv("BUNDOR_KILL_CAMPAIGN");
  return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : 12;
}

class KillCampaignTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const Node& n : kNodes) {
      if (!testing::HaveProgram(n.program)) {
        GTEST_SKIP() << n.program << " is missing";
      }
    }
    MakeDirs(pkt_);
    MakeDirs(dir_.Sub("run"));
    Configure("TIME", true);
  }

  // The names of the bundles, and whether an ADD takes several packets.
  void Configure(const std::string& format, bool add_many) {
    std::string archivers = ReadFile(BUNDOR_SOURCE_DIR "/etc/compress.cfg");
    if (!add_many) {
      for (size_t at; (at = archivers.find("ADDMANY YES")) != std::string::npos;)
        archivers.replace(at, 11, "ADDMANY NO");
    }
    WriteFile(dir_.Sub("compress.cfg"), archivers);
    std::string config =
        "MAINADDRESS 2:5020/1\nCOMPRESSFILE " + dir_.Sub("compress.cfg") +
        "\nINCOMINGDIR " + dir_.Sub("in") + "\nPKTDIR " + pkt_ +
        "\nLOGFILE " + dir_.Sub("bundor.log") + "\nBSOROOT " +
        dir_.Sub("ftn") +
        "\nDOMAIN fidonet 2 #outbound\nDEFAULTFLAVOUR NORMAL\nQUIET YES\n"
        "NAMEFORMAT " +
        format + "\n";
    for (const Node& n : kNodes) {
      config += std::string("ARCHIVER ") + n.archiver + " 2:5020/" +
                std::to_string(n.node) + "\n";
    }
    WriteFile(dir_.Sub("bundor.ctl"), config);
  }

  void MakePackets(int count) {
    for (int i = 0; i < count; ++i, ++serial_) {
      const int node = kNodes[random_() % 4].node;
      char name[16];
      std::snprintf(name, sizeof name, "%08x.pkt", serial_);
      const std::string token = "token " + std::to_string(serial_) + " for /" +
                                std::to_string(node) + ";";
      WriteFile(pkt_ + name, MakePacket(2, 5020, node, 0, token + "\r\n"));
      made_[token] = node;
    }
  }

  // The token of a packet's content, or "" when there is none.
  static std::string TokenOf(const std::string& packet) {
    const size_t at = packet.find("token ");
    if (at == std::string::npos) return "";
    return packet.substr(at, packet.find(';', at) + 1 - at);
  }

  void RunAndKill() {
    const int pid =
        testing::StartBundor({"-C" + dir_.Sub("bundor.ctl"), "PACK"},
                             dir_.Sub("run"), dir_.Sub("out"));
    usleep(std::uniform_int_distribution<int>(0, 300000)(random_));
    testing::KillAndReap(pid);
    Shell("rm -f '" + dir_.Sub("ftn/outbound") + "'/*.bsy");
  }

  // Where each token is now: node of the listed bundle holding it, 0 for
  // PktDir, -1 for sent. Misrouted tokens are counted on the way, and with
  // `count_twice` tokens that are held twice in listed bundles or sent and
  // then held again: only right after a plain run, which has finished the
  // adds of the killed ones.
  std::map<std::string, int> Locate(bool send, bool count_twice = false) {
    std::map<std::string, int> where = sent_;
    for (const std::string& name : ListDir(pkt_)) {
      where[TokenOf(ReadFile(pkt_ + name))] = 0;
    }
    for (const Node& n : kNodes) {
      char flow[32];
      std::snprintf(flow, sizeof flow, "ftn/outbound/139c%04x.flo", n.node);
      for (const std::string& bundle : testing::ListedBundles(dir_.Sub(flow))) {
        if (!Exists(bundle)) continue;
        for (const std::string& packet :
             testing::BundleContents(n.extract, bundle, dir_.Sub("x"))) {
          const std::string token = TokenOf(packet);
          if (made_[token] != n.node) ++misrouted_;
          if (count_twice && where.count(token) != 0 && where[token] != 0) {
            ++twice_;
          }
          if (send && sent_.count(token) != 0) ++twice_;
          where[token] = send ? -1 : n.node;
          if (send) sent_[token] = -1;
        }
        if (send) std::remove(bundle.c_str());
      }
      if (send) std::remove(dir_.Sub(flow).c_str());
    }
    return where;
  }

  // Day bundles in the outbound that no flow file lists.
  int Unlisted() {
    std::set<std::string> listed;
    for (const Node& n : kNodes) {
      char flow[32];
      std::snprintf(flow, sizeof flow, "ftn/outbound/139c%04x.flo", n.node);
      for (const std::string& bundle : testing::ListedBundles(dir_.Sub(flow))) {
        listed.insert(bundle);
      }
    }
    int unlisted = 0;
    const std::string outbound = dir_.Sub("ftn/outbound/");
    for (const std::string& name : ListDir(outbound)) {
      const std::string extension = name.substr(name.rfind('.') + 1);
      if (extension != "flo" && name[0] != '.' &&
          listed.count(outbound + name) == 0) {
        ++unlisted;
        std::printf("unlisted: %s\n", name.c_str());
      }
    }
    return unlisted;
  }

  int Lost(const std::map<std::string, int>& where) const {
    int lost = 0;
    for (const auto& entry : made_) lost += where.count(entry.first) ? 0 : 1;
    return lost;
  }

  testing::ScopedTempDir dir_;
  const std::string pkt_ = dir_.Sub("pkt") + "/";
  std::mt19937 random_{20261217};
  std::map<std::string, int> made_;  // token -> node
  std::map<std::string, int> sent_;
  int serial_ = 0;
  int misrouted_ = 0;
  int twice_ = 0;
};

TEST_F(KillCampaignTest, GroupKillsLoseMisrouteAndDoubleNothing) {
  const struct {
    const char* format;
    bool add_many;
  } stretches[] = {{"TIME", true}, {"CRC", true}, {"TIME", false},
                   {"CRC", false}};
  const int kills = CampaignKills();
  int lost = 0;
  int unlisted = 0;
  for (int round = 0; round < kills; ++round) {
    const auto& stretch = stretches[round * 4 / kills];
    Configure(stretch.format, stretch.add_many);
    MakePackets(6);
    RunAndKill();
    lost = Lost(Locate(/*send=*/round % 10 == 9));
    ASSERT_EQ(lost, 0) << "after kill " << round + 1;
    ASSERT_EQ(misrouted_, 0) << "after kill " << round + 1;
    if ((round + 1) * 4 % kills < 4) {
      // The end of a stretch: a plain run finishes every add.
      const testing::RunResult r = testing::RunBundor(
          {"-C" + dir_.Sub("bundor.ctl"), "PACK"}, dir_.Sub("run"));
      EXPECT_EQ(r.exit_code, 0) << r.out;
      lost = Lost(Locate(/*send=*/false, /*count_twice=*/true));
      unlisted += Unlisted();
      EXPECT_EQ(twice_, 0) << "after kill " << round + 1;
    }
  }
  // A last run, with packets for the directory so that it is cleaned too.
  MakePackets(4);
  const testing::RunResult r = testing::RunBundor(
      {"-C" + dir_.Sub("bundor.ctl"), "PACK"}, dir_.Sub("run"));
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(ListDir(pkt_), std::vector<std::string>{});
  const std::map<std::string, int> where =
      Locate(/*send=*/false, /*count_twice=*/true);
  lost = Lost(where);
  unlisted += Unlisted();
  for (const std::string& name : ListDir(dir_.Sub("ftn/outbound"))) {
    EXPECT_NE(name[0], '.') << name << " left in the outbound";
  }
  std::printf(
      "kill campaign: %d kills, %zu packets, %d lost, %d misrouted, %d twice, "
      "%d unlisted\n",
      kills, made_.size(), lost, misrouted_, twice_, unlisted);
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(misrouted_, 0);
  EXPECT_EQ(twice_, 0);
  EXPECT_EQ(unlisted, 0);
}

}  // namespace
}  // namespace bundor
