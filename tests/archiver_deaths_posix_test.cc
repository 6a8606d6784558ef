// Archivers that die while they update a bundle, with real zip, arj, 7z and
// arc: before they start, at the moment they have removed the archive and
// are about to rename their new one into its place, and after they have
// finished. Each time the whole process group dies with them, the packer
// too, as it does on a power loss or a service stop. Afterwards every
// packet is either still in PktDir or in a bundle that a flow file lists
// and that its archiver reads; the next run packs the rest and removes the
// copy the stopped run left. Packets are counted by their content.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "listed_bundles.h"
#include "support/platform/platform.h"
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

struct Archiver {
  const char* name;
  const char* program;
  const char* add;       // %a the bundle, %f the packet
  const char* extract;  // @B@ the bundle, run in the directory to fill
};

const Archiver kArchivers[] = {
    {"ZIP", "zip", "zip -9 -j -q %a %f", "unzip -o -j -qq @B@"},
    {"ARJ", "arj", "arj a -e -y %a %f", "arj e -y @B@ >/dev/null"},
    {"7Z", "7z", "7z a -y %a %f", "7z e -y @B@ >/dev/null"},
    {"ARC", "arc", "arc a %a %f", "arc e @B@ >/dev/null"},
};

std::string Expand(std::string command, const std::string& bundle,
                   const std::string& packet) {
  command.replace(command.find("%a"), 2, bundle);
  command.replace(command.find("%f"), 2, packet);
  return command;
}

// The rename that puts an archiver's new file in the bundle's place once
// the old one is gone: its system call and which call of that name it is
// in its process. Learnt from a traced add to a scratch bundle, since
// archivers and their versions rename backups and temporary files in their
// own ways (arj moves the bundle aside and back first, so it is the last
// rename onto the bundle). An empty call when none was seen.
struct RenameIntoPlace {
  std::string call;
  int nth = 0;
};

// The last quoted text of a traced call: the target of a rename.
std::string LastQuoted(const std::string& line) {
  const size_t end = line.rfind('"');
  if (end == std::string::npos || end == 0) return "";
  const size_t start = line.rfind('"', end - 1);
  return start == std::string::npos ? ""
                                    : line.substr(start + 1, end - start - 1);
}

RenameIntoPlace LearnRenameIntoPlace(const Archiver& a,
                                     const std::string& scratch) {
  Shell("rm -rf '" + scratch + "'");
  MakeDirs(scratch);
  WriteFile(scratch + "/1.pkt", MakePacket(2, 5020, 2, 0, "one\r\n"));
  WriteFile(scratch + "/2.pkt", MakePacket(2, 5020, 2, 0, "two\r\n"));
  const std::string bundle = scratch + "/b.mo0";
  Shell("cd " + scratch + " && " + Expand(a.add, bundle, "1.pkt") +
        " >/dev/null 2>&1");
  Shell("cd " + scratch + " && strace -f -qq -o trace " +
        "-e trace=rename,renameat,renameat2 " + Expand(a.add, bundle, "2.pkt") +
        " >/dev/null 2>&1");
  RenameIntoPlace last;
  std::map<std::string, int> seen;  // "<pid> <call>" -> calls so far
  for (const std::string& line : testing::FileLines(scratch + "/trace")) {
    // "<pid> <call>(<arguments>) = <result>", padded with spaces.
    const size_t space = line.find(' ');
    const size_t start = line.find_first_not_of(' ', space);
    const size_t paren = line.find('(');
    if (start == std::string::npos || paren == std::string::npos ||
        paren < start) {
      continue;
    }
    const std::string call = line.substr(start, paren - start);
    const int nth = ++seen[line.substr(0, space) + " " + call];
    if (LastQuoted(line) == bundle) last = {call, nth};
  }
  return last;
}

enum class Death { kBefore, kAtRename, kAfter };

const char* DeathName(Death death) {
  switch (death) {
    case Death::kBefore:
      return "before";
    case Death::kAtRename:
      return "at the rename";
    case Death::kAfter:
      break;
  }
  return "after";
}

bool StraceWorks() {
  return testing::HaveProgram("strace") &&
         Shell("strace -f -qq -o /dev/null true >/dev/null 2>&1") == 0;
}

class ArchiverDeathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::string& d : {pkt_, dir_.Sub("run")}) MakeDirs(d);
  }

  // The ADD command of one archiver, with the death written around it in a
  // script, so that the command stays short however long the paths are.
  std::string AddCommand(const Archiver& a, Death death) const {
    std::string script = Deadly(a, death);
    for (const auto& [from, to] : {std::pair<std::string, std::string>{
                                       "%a", "\"$1\""},
                                   {"%f", "\"$2\""}}) {
      for (size_t at = script.find(from); at != std::string::npos;
           at = script.find(from, at + to.size())) {
        script.replace(at, from.size(), to);
      }
    }
    WriteFile(dir_.Sub("die.sh"), script + "\n");
    return "sh " + dir_.Sub("die.sh") + " %a %f";
  }

  // The shell commands of the death: the shell marks the moment and waits
  // to be killed with the whole group.
  std::string Deadly(const Archiver& a, Death death) const {
    const std::string mark = "touch " + dir_.Sub("mark") + "; sleep 1000";
    switch (death) {
      case Death::kBefore:
        return mark + "; " + a.add;
      case Death::kAtRename: {
        const RenameIntoPlace into = LearnRenameIntoPlace(a, dir_.Sub("learn"));
        if (!strace_ || into.call.empty()) {
          // Without strace the archiver's own removal is played by hand.
          return std::string(a.add) + " && rm -f %a; " + mark;
        }
        std::printf("%s: killed at %s call %d\n", a.name, into.call.c_str(),
                    into.nth);
        return "strace -f -qq -o " + dir_.Sub("strace.out") +
               " -e trace=" + into.call +
               " -e inject=" + into.call + ":signal=SIGKILL:when=" +
               std::to_string(into.nth) + " " + a.add + "; " + mark;
      }
      case Death::kAfter:
        break;
    }
    return std::string(a.add) + "; " + mark;
  }

  void WriteConfig(const std::string& add) {
    WriteFile(dir_.Sub("compress.cfg"),
              "ARCHIVER X\n  IDENT 0,00\n  ADD " + add + "\nEND\n");
    WriteFile(dir_.Sub("bundor.ctl"),
              "MAINADDRESS 2:5020/1\nCOMPRESSFILE " + dir_.Sub("compress.cfg") +
                  "\nINCOMINGDIR " + dir_.Sub("in") + "\nPKTDIR " + pkt_ +
                  "\nLOGFILE " + dir_.Sub("bundor.log") + "\nBSOROOT " +
                  dir_.Sub("ftn") +
                  "\nDOMAIN fidonet 2 #outbound\nDEFAULTARCHIVER X\n"
                  "DEFAULTFLAVOUR NORMAL\nQUIET YES\n");
  }

  void AddPacket() {
    char name[16];
    std::snprintf(name, sizeof name, "%08x.pkt", serial_);
    const std::string bytes = MakePacket(
        2, 5020, 2, 0, "unique body " + std::to_string(serial_++) + "\r\n");
    WriteFile(pkt_ + name, bytes);
    made_.insert(bytes);
  }

  void Pack() {
    const testing::RunResult r = testing::RunBundor(
        {"-C" + dir_.Sub("bundor.ctl"), "PACK"}, dir_.Sub("run"));
    ASSERT_EQ(r.exit_code, 0) << r.out;
  }

  // Packs with the deadly command and kills the whole process group once
  // the command has marked its moment.
  void PackAndDie(const std::string& add) {
    WriteConfig(add);
    std::remove(dir_.Sub("mark").c_str());
    const int pid =
        testing::StartBundor({"-C" + dir_.Sub("bundor.ctl"), "PACK"},
                             dir_.Sub("run"), dir_.Sub("out"));
    EXPECT_TRUE(testing::WaitForFile(dir_.Sub("mark"), pid))
        << ReadFile(dir_.Sub("out"));
    testing::KillAndReap(pid);
  }

  // The packets a mailer would deliver: those in the bundles the flow file
  // lists, each bundle read by its archiver.
  std::set<std::string> Listed(const Archiver& a) {
    std::set<std::string> packets;
    for (const std::string& bundle :
         testing::ListedBundles(dir_.Sub("ftn/outbound/139c0002.flo"))) {
      for (const std::string& p :
           testing::BundleContents(a.extract, bundle, dir_.Sub("x"))) {
        packets.insert(p);
      }
    }
    return packets;
  }

  // Every packet made so far is in PktDir or in a listed bundle.
  int Lost(const Archiver& a) {
    std::set<std::string> found = Listed(a);
    for (const std::string& name : ListDir(pkt_)) {
      found.insert(ReadFile(pkt_ + name));
    }
    int lost = 0;
    for (const std::string& p : made_) lost += found.count(p) ? 0 : 1;
    return lost;
  }

  testing::ScopedTempDir dir_;
  const std::string pkt_ = dir_.Sub("pkt") + "/";
  const bool strace_ = StraceWorks();
  std::set<std::string> made_;
  int serial_ = 0;
};

TEST_F(ArchiverDeathTest, EveryPacketStaysOrIsInAListedBundle) {
  for (const Archiver& a : kArchivers) {
    if (!testing::HaveProgram(a.program)) {
      std::printf("%s is missing: skipped\n", a.program);
      continue;
    }
    for (Death death : {Death::kBefore, Death::kAtRename, Death::kAfter}) {
      SCOPED_TRACE(std::string(a.name) + ", death " + DeathName(death));
      Shell("rm -rf '" + dir_.Sub("ftn") + "' '" + pkt_ + "'*");
      made_.clear();
      WriteConfig(a.add);
      AddPacket();
      AddPacket();
      Pack();  // the bundle now holds two packets, which are erased
      ASSERT_EQ(ListDir(pkt_).size(), 0u);
      AddPacket();
      std::remove(dir_.Sub("strace.out").c_str());
      PackAndDie(AddCommand(a, death));
      if (death == Death::kAtRename && strace_) {
        EXPECT_NE(ReadFile(dir_.Sub("strace.out")).find("killed by SIGKILL"),
                  std::string::npos)
            << "the archiver was not stopped at its rename";
      }
      EXPECT_EQ(Lost(a), 0) << ReadFile(dir_.Sub("bundor.log"));
      // The next run packs what is left and removes the stopped copy.
      Shell("rm -f '" + dir_.Sub("ftn/outbound") + "'/*.bsy");
      WriteConfig(a.add);
      Pack();
      EXPECT_EQ(ListDir(pkt_).size(), 0u);
      EXPECT_EQ(Lost(a), 0) << ReadFile(dir_.Sub("bundor.log"));
      for (const std::string& name : ListDir(dir_.Sub("ftn/outbound"))) {
        EXPECT_NE(name[0], '.') << name << " left in the outbound";
      }
    }
  }
}

}  // namespace
}  // namespace bundor
