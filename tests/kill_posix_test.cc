// The real program killed with SIGKILL at many moments of a PACK and of an
// UNPACK with real zip, alone or with its whole process group (the archiver
// too, as a power loss or a service stop does): no packet is ever lost, no
// flow file is left half written, and a later run finishes the work.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/platform/platform.h"
#include "testing/line_ends.h"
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
using Lines = std::vector<std::string>;

// ZIP as shipped; SLOWZIP is killed before zip has run (it marks and waits
// for the kill); ZIPSLOW after zip has added the packet and before the
// packer has deleted it (it marks and waits for the gate the test opens
// once the packer is dead); BZIP adds with the built-in engine, in the
// packer's own process.
const char kArchivers[] =
    "ARCHIVER ZIP\n"
    "  IDENT 0,504B0304\n"
    "  ADD zip -j -q %a %f\n"
    "  EXTRACT unzip -o -j -qq -C %a %f\n"
    "END\n"
    "ARCHIVER SLOWZIP\n"
    "  IDENT 0,504B0304\n"
    "  ADD touch @DIR@/mark; exec sleep 1000\n"
    "  EXTRACT touch @DIR@/mark; exec sleep 1000\n"
    "END\n"
    "ARCHIVER ZIPSLOW\n"
    "  IDENT 0,504B0304\n"
    "  ADD zip -j -q %a %f && touch @DIR@/mark && until [ -e @DIR@/gate ]; "
    "do sleep 0.01; done\n"
    "  EXTRACT unzip -o -j -qq -C %a %f && touch @DIR@/mark && until [ -e "
    "@DIR@/gate ]; do sleep 0.01; done\n"
    "END\n"
    "ARCHIVER BZIP\n"
    "  IDENT 0,504B0304\n"
    "  ADD zip -j -q %a %f\n"
    "  BUILTIN YES\n"
    "  EXTRACT unzip -o -j -qq -C %a %f\n"
    "END\n";

// How one round ends the program.
enum class KillKind {
  kAtRandom,        // SIGKILL to the program after a random delay
  kBeforeArchiver,  // the whole tree, while the archiver waits
  kAfterArchiver,   // the program alone, after the archiver has worked
  kGroupAtRandom,   // the whole tree after a random delay
  kCount,
};

Lines SplitLines(const std::string& text, const std::string& end) {
  Lines lines;
  size_t start = 0;
  for (size_t at; (at = text.find(end, start)) != std::string::npos;
       start = at + end.size()) {
    lines.push_back(text.substr(start, at - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

class KillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::HaveProgram("zip") || !testing::HaveProgram("unzip")) {
      GTEST_SKIP() << "zip or unzip is missing";
    }
    for (const std::string& d : {pkt_, in_, unpacked_, dir_.Sub("run")}) {
      MakeDirs(d);
    }
  }

  // The compress file holds only the archiver of the round, so that the
  // unpacker recognises bundles as made by it.
  void WriteConfig(const std::string& archiver) {
    std::string archivers = kArchivers;
    for (size_t at; (at = archivers.find("@DIR@")) != std::string::npos;) {
      archivers.replace(at, 5, dir_.path());
    }
    const size_t start = archivers.find("ARCHIVER " + archiver + "\n");
    // With ADDMANY the packets of a destination go in one run, and the
    // kills meet batches.
    WriteFile(dir_.Sub("compress.cfg"),
              archivers.substr(start, archivers.find("END\n", start) - start) +
                  (add_many_ ? "  ADDMANY YES\n" : "") + "END\n");
    WriteFile(dir_.Sub("bundor.ctl"),
              "MAINADDRESS 2:5020/1\nCOMPRESSFILE " + dir_.Sub("compress.cfg") +
                  "\nINCOMINGDIR " + in_ + "\nUNPACKDIR " + unpacked_ +
                  "\nPKTDIR " + pkt_ + "\nLOGFILE " + dir_.Sub("bundor.log") +
                  "\nBSOROOT " + ftn_ +
                  "\nDOMAIN fidonet 2,1,3,4,5,6 #outbound\n"
                  "DEFAULTARCHIVER " +
                  archiver + "\nDEFAULTFLAVOUR NORMAL\nQUIET YES\n");
  }

  // Starts the command with the archiver of the kind and kills it.
  void RunAndKill(const std::string& command, KillKind kind) {
    static const char* kArchiverOf[] = {"ZIP", "SLOWZIP", "ZIPSLOW", "ZIP"};
    WriteConfig(builtin_ ? "BZIP" : kArchiverOf[static_cast<int>(kind)]);
    std::remove(dir_.Sub("mark").c_str());
    std::remove(dir_.Sub("gate").c_str());
    const int pid =
        testing::StartBundor({"-C" + dir_.Sub("bundor.ctl"), command},
                             dir_.Sub("run"), dir_.Sub("out"));
    if (kind == KillKind::kAtRandom || kind == KillKind::kGroupAtRandom) {
      usleep(std::uniform_int_distribution<int>(0, 400000)(random_));
    } else {
      testing::WaitForFile(dir_.Sub("mark"), pid);
    }
    // Else an archiver the program left behind finishes on its own.
    const bool tree =
        kind == KillKind::kBeforeArchiver || kind == KillKind::kGroupAtRandom;
    testing::KillAndReap(pid, tree,
                         [this] { WriteFile(dir_.Sub("gate"), ""); });
  }

  // The contents of the files of a directory.
  static std::set<std::string> Contents(const std::string& dir) {
    std::set<std::string> contents;
    for (const std::string& name : ListDir(dir)) {
      contents.insert(ReadFile(dir + "/" + name));
    }
    return contents;
  }

  // The members of a zip bundle, by content.
  std::set<std::string> Members(const std::string& bundle) {
    const std::string into = dir_.Sub("members");
    Shell("rm -rf '" + into + "'");
    MakeDirs(into);
    EXPECT_EQ(Shell("unzip -o -qq '" + bundle + "' -d '" + into + "'"), 0)
        << bundle << " is not a whole archive";
    return Contents(into);
  }

  // Checks every flow file below the outbound: whole CR LF lines, each an
  // existing bundle or one the mailer has sent; gives the announced
  // bundles that exist.
  std::set<std::string> CheckFlowFiles() {
    std::set<std::string> bundles;
    Shell("find '" + ftn_ + "' -type f -name '*.?lo' >'" + dir_.Sub("flows") +
          "'");
    for (const std::string& flow :
         SplitLines(ReadFile(dir_.Sub("flows")), "\n")) {
      const std::string text = ReadFile(flow);
      EXPECT_TRUE(text.empty() || testing::EndsInLineEnd(text))
          << flow << " ends in a half line: " << text;
      for (std::string line : SplitLines(text, kLineEnd)) {
        if (!line.empty() &&
            std::string("^#~").find(line[0]) != std::string::npos) {
          line.erase(0, 1);
        }
        EXPECT_TRUE(!line.empty() && line[0] == '/') << flow << ": " << line;
        if (Exists(line)) {
          bundles.insert(line);
        } else {
          EXPECT_TRUE(sent_bundles_.count(line)) << flow << ": " << line;
        }
      }
    }
    return bundles;
  }

  // The packets as the mailer would deliver them: in announced bundles,
  // or in bundles already sent.
  std::set<std::string> Announced() {
    std::set<std::string> packets = sent_packets_;
    for (const std::string& bundle : CheckFlowFiles()) {
      for (const std::string& p : Members(bundle)) packets.insert(p);
    }
    return packets;
  }

  // The mailer sends the bundles of one flow file and deletes them; the
  // lines stay, so that the packer has to rewrite the flow file.
  void SendOneNode() {
    const std::set<std::string> bundles = CheckFlowFiles();
    if (bundles.empty()) return;
    const std::string first = *bundles.begin();
    const std::string dir = first.substr(0, first.rfind('/') + 1);
    for (const std::string& bundle : bundles) {
      if (bundle.compare(0, dir.size(), dir) != 0) continue;
      for (const std::string& p : Members(bundle)) sent_packets_.insert(p);
      sent_bundles_.insert(bundle);
      std::remove(bundle.c_str());
    }
  }

  // How many times each packet is in the announced bundles, by content.
  std::map<std::string, int> AnnouncedCopies() {
    std::map<std::string, int> copies;
    const std::string into = dir_.Sub("copies");
    for (const std::string& bundle : CheckFlowFiles()) {
      Shell("rm -rf '" + into + "'");
      MakeDirs(into);
      EXPECT_EQ(Shell("unzip -o -qq '" + bundle + "' -d '" + into + "'"), 0);
      for (const std::string& name : ListDir(into)) {
        ++copies[ReadFile(into + "/" + name)];
      }
    }
    return copies;
  }

  // The rounds of a PACK killed again and again while new packets come in
  // and the mailer sends bundles, then a run to the end: nothing lost.
  // Gives the packets that are in the announced bundles more than once.
  int PackUnderKills(int rounds, const std::vector<KillKind>& kinds);

  void RemoveBusyFlags() {
    Shell("find '" + ftn_ + "' \\( -name '*.bsy' -o -name '*.csy' \\) " +
          "-exec rm -f {} +");
  }

  testing::ScopedTempDir dir_;
  const std::string pkt_ = dir_.Sub("pkt") + "/";
  const std::string in_ = dir_.Sub("in") + "/";
  const std::string unpacked_ = dir_.Sub("unpacked") + "/";
  const std::string ftn_ = dir_.Sub("ftn");
  std::mt19937 random_{20261216};
  bool add_many_ = false;
  bool builtin_ = false;  // every round packs with BZIP
  std::set<std::string> sent_bundles_;
  std::set<std::string> sent_packets_;
};

int KillTest::PackUnderKills(int rounds, const std::vector<KillKind>& kinds) {
  const int kNodes[][4] = {{1, 1, 1, 0},    {2, 5020, 2, 0}, {2, 5020, 3, 0},
                           {2, 5020, 4, 0}, {2, 5020, 2, 7}, {3, 3, 3, 0}};
  std::set<std::string> made;
  int serial = 0;
  auto make = [&](int count) {
    for (int i = 0; i < count; ++i, ++serial) {
      const int* a = kNodes[serial % 6];
      char name[16];
      std::snprintf(name, sizeof name, "%08x.pkt", serial);
      const std::string bytes = MakePacket(
          a[0], a[1], a[2], a[3], "unique body " + std::to_string(serial));
      WriteFile(pkt_ + name, bytes);
      made.insert(bytes);
    }
  };
  make(300);
  int lost = 0;
  int packed_in_rounds = 0;
  for (int round = 0; round < rounds; ++round) {
    add_many_ = (round / 4) % 2 == 1;
    RunAndKill("PACK", kinds[round % kinds.size()]);
    const std::set<std::string> waiting = Contents(pkt_);
    const std::set<std::string> announced = Announced();
    for (const std::string& p : made) {
      if (!waiting.count(p) && !announced.count(p)) ++lost;
    }
    EXPECT_EQ(lost, 0) << "after kill " << round + 1 << ": "
                       << ReadFile(dir_.Sub("out"));
    if (lost != 0) return 0;
    packed_in_rounds += static_cast<int>(made.size() - waiting.size());
    RemoveBusyFlags();
    if (round % 5 == 4) SendOneNode();
    make(5);
  }
  WriteConfig(builtin_ ? "BZIP" : "ZIP");
  const testing::RunResult r = testing::RunBundor(
      {"-C" + dir_.Sub("bundor.ctl"), "PACK"}, dir_.Sub("run"));
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(ListDir(pkt_), Lines{}) << r.out;
  const std::set<std::string> announced = Announced();
  for (const std::string& p : made) {
    if (!announced.count(p)) ++lost;
  }
  int twice = 0;
  for (const auto& [bytes, count] : AnnouncedCopies()) {
    if (count + static_cast<int>(sent_packets_.count(bytes)) > 1) ++twice;
  }
  std::printf("PACK%s: %d kills survived, %zu packets, %d lost, %d twice\n",
              builtin_ ? " (built-in zip)" : "", rounds, made.size(), lost,
              twice);
  // The kills must have met the packer at work, not only before it began.
  EXPECT_GT(packed_in_rounds, 0);
  EXPECT_EQ(lost, 0);
  return twice;
}

TEST_F(KillTest, PackLosesNoPacketAndSendsNoneTwice) {
  EXPECT_EQ(PackUnderKills(32, {KillKind::kAtRandom, KillKind::kBeforeArchiver,
                                KillKind::kAfterArchiver,
                                KillKind::kGroupAtRandom}),
            0);
}

// The built-in engine adds in the packer's own process: the program is
// killed alone or with its group at random moments of its adds.
TEST_F(KillTest, PackWithTheBuiltinEngineLosesNoPacketAndSendsNoneTwice) {
  builtin_ = true;
  EXPECT_EQ(PackUnderKills(24, {KillKind::kAtRandom, KillKind::kGroupAtRandom}),
            0);
}

TEST_F(KillTest, UnpackLosesNoBundle) {
  // bundle name -> the packets in it (name -> bytes)
  std::map<std::string, std::map<std::string, std::string>> bundles;
  for (int b = 0; b < 60; ++b) {
    char bundle[16];
    std::snprintf(bundle, sizeof bundle, "%08x.mo0", b);
    const std::string work = dir_.Sub("work") + "/";
    MakeDirs(work);
    for (int p = 0; p < 3; ++p) {
      char name[16];
      std::snprintf(name, sizeof name, "%08x.pkt", b * 3 + p);
      const std::string bytes =
          MakePacket(2, 5020, 1, 0, std::string(2000 * p, 'x') + name);
      WriteFile(work + name, bytes);
      bundles[bundle][name] = bytes;
    }
    ASSERT_EQ(Shell("cd '" + work + "' && zip -q '" + in_ + bundle +
                    "' *.pkt && rm -f *.pkt"),
              0);
  }
  const int kRounds = 24;
  const int kinds = static_cast<int>(KillKind::kCount);
  auto check = [&](const std::string& when) {
    int lost = 0;
    const Lines inbound = ListDir(in_);
    const std::set<std::string> left(inbound.begin(), inbound.end());
    for (const auto& [bundle, packets] : bundles) {
      if (left.count(bundle)) continue;
      EXPECT_FALSE(left.count(bundle.substr(0, 8) + ".bad")) << bundle;
      for (const auto& [name, bytes] : packets) {
        if (!Exists(unpacked_ + name) || ReadFile(unpacked_ + name) != bytes) {
          ++lost;
          ADD_FAILURE() << when << ": " << bundle << " gone, " << name
                        << " not whole";
        }
      }
    }
    return lost;
  };
  for (int round = 0; round < kRounds; ++round) {
    RunAndKill("UNPACK", static_cast<KillKind>(round % kinds));
    ASSERT_EQ(check("after kill " + std::to_string(round + 1)), 0)
        << ReadFile(dir_.Sub("out"));
  }
  WriteConfig("ZIP");
  const testing::RunResult r = testing::RunBundor(
      {"-C" + dir_.Sub("bundor.ctl"), "UNPACK"}, dir_.Sub("run"));
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(ListDir(in_), Lines{}) << r.out;
  const int lost = check("at the end");
  // Every packet once, by content: a run killed while delivering is
  // finished by the next, never done again; no work directory is left.
  std::map<std::string, int> copies;
  for (const std::string& name : ListDir(unpacked_)) {
    EXPECT_NE(name[0], '.') << name << " left behind";
    ++copies[ReadFile(unpacked_ + name)];
  }
  int twice = 0;
  for (const auto& [bundle, packets] : bundles) {
    for (const auto& [name, bytes] : packets) {
      if (copies[bytes] > 1) ++twice;
    }
  }
  std::printf("UNPACK: %d kills survived, %zu bundles, %d lost, %d twice\n",
              kRounds, bundles.size(), lost, twice);
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(twice, 0);
}

}  // namespace
}  // namespace bundor
