// PACK with archivers that take several packets in one run (ADDMANY): the
// real program on two identical trees, once with ADDMANY and once
// without, must give the same log lines, packets left, flow files and
// bundle contents; only the number of archiver runs differs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/clock.h"
#include "support/text.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::ListDir;
using testing::MakeDirs;
using testing::MakePacket;
using testing::ReadFile;
using testing::Shell;
using testing::WriteFile;
using Lines = std::vector<std::string>;

Lines SplitLines(const std::string& text) {
  Lines lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// zip that notes how many packets each run was given; FLAKY fails for a
// run that holds a name with "bad" in it.
const char kCountingZip[] =
    "#!/bin/sh\necho $(($# - 1)) >>@DIR@/runs\nexec zip -j -q \"$@\"\n";
const char kFlakyZip[] =
    "#!/bin/sh\nfor f; do case $f in *bad*) exit 4;; esac; done\n"
    "echo $(($# - 1)) >>@DIR@/runs\nexec zip -j -q \"$@\"\n";

// One tree: a BSO node with its own compress file, PktDir and outbound.
class Tree {
 public:
  Tree(const std::string& root, bool add_many) : root_(root) {
    MakeDirs(root + "/pkt");
    MakeDirs(root + "/in");
    MakeDirs(root + "/ftn");
    MakeDirs(root + "/cwd");
    Script("czip", kCountingZip);
    Script("flaky", kFlakyZip);
    const std::string many = add_many ? "YES" : "NO";
    WriteFile(root + "/compress.cfg",
              "ARCHIVER CZIP\n  IDENT 0,504B0304\n  ADD " + root +
                  "/czip %a %f\n  ADDMANY " + many +
                  "\n  EXTRACT unzip -o -j -qq -C %a %f\nEND\n"
                  "ARCHIVER FLAKY\n  IDENT 0,504B0304\n  ADD " +
                  root + "/flaky %a %f\n  ADDMANY " + many + "\nEND\n");
  }

  void Script(const std::string& name, std::string text) {
    for (size_t at; (at = text.find("@DIR@")) != std::string::npos;) {
      text.replace(at, 5, root_);
    }
    WriteFile(root_ + "/" + name, text);
    chmod((root_ + "/" + name).c_str(), 0755);
  }

  void Packet(const std::string& name, int node, const std::string& body) {
    WriteFile(root_ + "/pkt/" + name, MakePacket(2, 5020, node, 0, body));
  }

  // Runs PACK; the events with the tree's own path made "<root>".
  Lines Pack(const std::string& extra) {
    WriteFile(root_ + "/bundor.ctl",
              "MAINADDRESS 2:5020/1\nCOMPRESSFILE " + root_ +
                  "/compress.cfg\nINCOMINGDIR " + root_ + "/in\nPKTDIR " +
                  root_ + "/pkt\nLOGFILE " + root_ + "/bundor.log\nBSOROOT " +
                  root_ +
                  "/ftn\nDOMAIN fidonet 2,1,3,4,5,6 #outbound\n"
                  "DEFAULTARCHIVER CZIP\nARCHIVER FLAKY 2:5020/3\n"
                  "DEFAULTFLAVOUR NORMAL\nQUIET YES\n" +
                  extra);
    const std::string log = root_ + "/bundor.log";
    std::remove(log.c_str());
    const testing::RunResult r = testing::RunBundor(
        {"-C" + root_ + "/bundor.ctl", "PACK"}, root_ + "/cwd");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    // The log lines of this run, without their times.
    static const std::regex kTime("[0-9]{2} [A-Z][a-z]{2} [0-9:]{8} ");
    // The work directory of a failed ADD's command is the run's own.
    static const std::regex kWork("/\\.bundor-[0-9]+/");
    return Normal(SplitLines(std::regex_replace(
        std::regex_replace(testing::WithSummarySecondsHidden(ReadFile(log)),
                           kTime, ""),
        kWork, "/.bundor-N/")));
  }

  Lines Normal(Lines lines) const {
    for (std::string& line : lines) {
      for (size_t at; (at = line.find(root_)) != std::string::npos;) {
        line.replace(at, root_.size(), "<root>");
      }
    }
    return lines;
  }

  // What the mailer would see: flow files and the packets in each bundle,
  // by content (members that went in under fresh names have time names).
  Lines Outbound() {
    Lines seen;
    const std::string outbound = root_ + "/ftn/outbound/";
    for (const std::string& name : ListDir(outbound)) {
      if (name.size() > 4 && name.substr(name.size() - 3) == "flo") {
        seen.push_back(name + ": " + Normal({ReadFile(outbound + name)})[0]);
        continue;
      }
      const std::string into = root_ + "/members";
      Shell("rm -rf '" + into + "'");
      MakeDirs(into);
      EXPECT_EQ(Shell("unzip -qq '" + outbound + name + "' -d '" + into + "'"),
                0);
      Lines contents;
      for (const std::string& member : ListDir(into)) {
        contents.push_back(ReadFile(into + "/" + member));
      }
      std::sort(contents.begin(), contents.end());
      seen.push_back(name);
      seen.insert(seen.end(), contents.begin(), contents.end());
    }
    return seen;
  }

  Lines Runs() const { return SplitLines(ReadFile(root_ + "/runs")); }
  Lines Waiting() const { return ListDir(root_ + "/pkt"); }
  const std::string& root() const { return root_; }

 private:
  std::string root_;
};

class PackBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::HaveProgram("zip") || !testing::HaveProgram("unzip")) {
      GTEST_SKIP() << "zip or unzip is missing";
    }
  }

  // Every packet's line, in order; and the packets of every run.
  static int PacketsInRuns(const Lines& runs) {
    int total = 0;
    for (const std::string& run : runs) total += std::stoi(run);
    return total;
  }

  testing::ScopedTempDir dir_;
  Tree one_{dir_.Sub("one"), false};
  Tree many_{dir_.Sub("many"), true};
};

TEST_F(PackBatchTest, SameOutcomeAsOneRunPerPacket) {
  for (Tree* tree : {&one_, &many_}) {
    tree->Packet("00000001.pkt", 2, "first");
    tree->Packet("00000002.pkt", 2, "second");
    tree->Packet("0000000A.PKT", 2, "upper case name");
    tree->Packet("0000000a.pkt", 2, "lower case name");
    tree->Packet("00000003.out", 2, "out packet");
    tree->Packet("00000004.pkt", 2, "locked");
    tree->Packet("00000005.pkt", 3, "good for flaky");
    tree->Packet("0000bad6.pkt", 3, "bad for flaky");
    tree->Packet("00000007.pkt", 3, "also good for flaky");
  }
  Lines events[2];
  {
    testing::FileHolder locked_one(one_.root() + "/pkt/00000004.pkt");
    testing::FileHolder locked_many(many_.root() + "/pkt/00000004.pkt");
    ASSERT_TRUE(locked_one.holding() && locked_many.holding());
    events[0] = one_.Pack("TREATOUTASPKT YES\n");
    events[1] = many_.Pack("TREATOUTASPKT YES\n");
  }
  EXPECT_EQ(events[0], events[1]);
  ASSERT_EQ(events[1].size(), 13u);
  // The failed run's command, and the run's summary, for the log alone;
  // the bundle's extension begins with today's day.
  static const char* const kDays[] = {"su", "mo", "tu", "we",
                                      "th", "fr", "sa"};
  EXPECT_EQ(events[1][11],
            "! BNDR   command: <root>/flaky "
            "<root>/ftn/outbound/.bundor-N/a7e66694." +
                std::string(kDays[DayOfWeek()]) +
                "0 "
                "<root>/pkt/0000bad6.pkt");
  EXPECT_EQ(events[1][12],
            "p BNDR PACK summary: packets 7, bundles 2, bytes 490, nodes 2, "
            "failures 1, seconds N");
  EXPECT_EQ(one_.Waiting(), (Lines{"00000004.pkt", "0000bad6.pkt"}));
  EXPECT_EQ(many_.Waiting(), one_.Waiting());
  EXPECT_EQ(many_.Outbound(), one_.Outbound());

  // Later the same day the bundles exist: every packet goes in under a
  // fresh name, the reused name too.
  for (Tree* tree : {&one_, &many_}) {
    tree->Packet("00000001.pkt", 2, "first, reused name");
    tree->Packet("00000008.pkt", 2, "eighth");
    events[&one_ == tree ? 0 : 1] = tree->Pack("");
  }
  EXPECT_EQ(events[0], events[1]);
  EXPECT_EQ(many_.Waiting(), one_.Waiting());
  EXPECT_EQ(many_.Outbound(), one_.Outbound());

  // The same packets went through fewer runs.
  EXPECT_EQ(PacketsInRuns(one_.Runs()), PacketsInRuns(many_.Runs()));
  EXPECT_EQ(one_.Runs().size(),
            static_cast<size_t>(PacketsInRuns(one_.Runs())));
  EXPECT_LT(many_.Runs().size(), one_.Runs().size());
}

TEST_F(PackBatchTest, SizeLimitGoesPacketByPacket) {
  const std::string big(6000, 'x');
  for (Tree* tree : {&one_, &many_}) {
    for (int i = 1; i <= 4; ++i) {
      tree->Packet("0000000" + std::to_string(i) + ".pkt", 2,
                   big + std::to_string(i));
    }
  }
  const std::string limit = "ADDMODE YES\nMAXARCHIVE 16\n";
  EXPECT_EQ(one_.Pack(limit), many_.Pack(limit));
  EXPECT_EQ(many_.Outbound(), one_.Outbound());
  EXPECT_TRUE(many_.Waiting().empty());
  // The packets (some 24,000 bytes together) do not fit in 16 KiB.
  EXPECT_EQ(many_.Runs(), (Lines{"1", "1", "1", "1"}));

  // With room for all of them: one run.
  for (int i = 1; i <= 4; ++i) {
    many_.Packet("0000001" + std::to_string(i) + ".pkt", 4, big);
  }
  many_.Pack("ADDMODE YES\nMAXARCHIVE 100\n");
  EXPECT_EQ(many_.Runs().back(), "4");
  EXPECT_TRUE(many_.Waiting().empty());
}

TEST_F(PackBatchTest, LongCommandsAreSplitIntoSeveralRuns) {
  // Names of about 200 characters: some 150 of them fill 32 KiB.
  const int kPackets = 200;
  Lines expected;
  for (int i = 0; i < kPackets; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "%04d", i);
    const std::string name = std::string(195, 'n') + number + ".pkt";
    many_.Packet(name, 2, "packet " + std::string(number));
  }
  const Lines events = many_.Pack("");
  ASSERT_EQ(events.size(), static_cast<size_t>(kPackets) + 2);
  EXPECT_EQ(events.back(),
            "p BNDR PACK summary: packets 200, bundles 1, bytes 13800, nodes "
            "1, failures 0, seconds N");
  EXPECT_TRUE(many_.Waiting().empty());
  const Lines runs = many_.Runs();
  EXPECT_GE(runs.size(), 2u);
  EXPECT_LE(runs.size(), 4u);
  EXPECT_EQ(PacketsInRuns(runs), kPackets);
  const Lines outbound = many_.Outbound();
  EXPECT_EQ(outbound.size(), static_cast<size_t>(kPackets) + 2);
}

}  // namespace
}  // namespace bundor
