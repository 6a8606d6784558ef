// The pack command in-process with Debian's zip and the POSIX shell as the
// archiver's tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "config/config.h"
#include "outbound/outbound_area.h"
#include "pack/pack.h"
#include "pack/pack_testing.h"
#include "support/clock.h"
#include "support/paths.h"
#include "support/platform/platform.h"
#include "support/text.h"
#include "testing/line_ends.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::ListDir;
using testing::MakePacket;
using testing::ReadFile;
using testing::WriteFile;
using Lines = std::vector<std::string>;

class PackPosixTest : public testing::PackFixture {};

// A bundle that holds the packet but cannot be listed is finished by the
// next run: listed then, and the packet erased; never added a second time.
TEST_F(PackPosixTest, UnlistableBundleIsListedByTheNextRun) {
  const std::string flow = outbound_ + "139c0002.flo";
  testing::MakeDirs(flow);  // a flow file no one can append to
  const std::string packet = MakePacket(2, 5020, 2, 0);
  WriteFile(pkt_ + "0000abcd.pkt", packet);
  auto config = Load("");
  RunPack(*config);
  Lines lines = testing::LogFileLines(log_);
  ASSERT_EQ(lines.size(), 4u);
  const std::string prefix = "! " + ExtractFileName(Bundle()) +
                             ": unable to list " + Bundle() +
                             " in a flow file, rc=#";
  EXPECT_EQ(lines[1].substr(0, prefix.size()), prefix) << lines[1];
  EXPECT_EQ(lines[2],
            "p 0000abcd.pkt -> " + ExtractFileName(Bundle()) + " (ZIP)");
  // Not yet packed for good: the next run finishes it.
  EXPECT_EQ(lines[3],
            "p PACK summary: packets 0, bundles 0, bytes 0, nodes 0, "
            "failures 1, seconds N");
  EXPECT_EQ(ReadFile(pkt_ + "0000abcd.pkt"), packet);
  EXPECT_EQ(Unzipped("0000abcd.pkt"), packet);

  // Once the flow file can be written, the next run lists the bundle and
  // erases the packet, which the bundle holds.
  testing::Shell("rmdir '" + flow + "'");
  config = Load("");
  RunPack(*config);
  EXPECT_EQ(ReadFile(flow), "^" + Bundle() + kLineEnd);
  EXPECT_TRUE(ListDir(pkt_).empty());
  EXPECT_EQ(ListDir(outbound_),
            (Lines{"139c0002.flo", ExtractFileName(Bundle())}));
  EXPECT_EQ(Unzipped("0000abcd.pkt"), packet);
}

TEST_F(PackPosixTest, PacketThatCannotBeErasedCountsAsPacked) {
  auto config = Load("DEFAULTARCHIVER ZIPDIR\nTREATOUTASPKT YES\n");
  const std::string packet = MakePacket(2, 5020, 2, 0);
  WriteFile(pkt_ + "0000abcd.out", packet);
  RunPack(*config);
  const std::string bundle_name = "b09d72d7." + LowerString(DaySuffix()) + "0";
  EXPECT_EQ(testing::LogFileLines(log_),
            (Lines{"p Packing for 2:5020/2@fidonet",
                   "! Unable to erase \"" + pkt_ + "0000abcd.pkt\"",
                   "p 0000abcd.out -> " + bundle_name + " (ZIPDIR)",
                   // What is left in its place is no packet of any size.
                   "p PACK summary: packets 1, bundles 1, bytes 0, nodes 1, "
                   "failures 1, seconds N"}));
  // Packed: the packet keeps its PKT name and the bundle is listed.
  EXPECT_EQ(ListDir(pkt_), Lines{"0000abcd.pkt"});
  EXPECT_EQ(ReadFile(outbound_ + "139c0002.flo"), "^" + Bundle() + kLineEnd);
  EXPECT_EQ(Unzipped("0000abcd.pkt"), packet);
  // The next run tries the erasure again and adds nothing a second time.
  RunPack(*config);
  EXPECT_EQ(ListDir(pkt_), Lines{"0000abcd.pkt"});
  EXPECT_EQ(testing::Shell("test $(unzip -Z1 '" + Bundle() + "' | wc -l) = 1"),
            0);
}

// The lines of a log with each destination's packets in name order, as
// the scan takes them in the directory's order: a packet's line stays
// with the failure logged before it.
Lines InScanOrder(const Lines& lines) {
  Lines ordered;
  std::size_t block = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const bool head = lines[i].find("Packing for") != std::string::npos ||
                      lines[i].find("summary") != std::string::npos;
    if (head) block = ordered.size() + 1;
    if (lines[i][0] == '!' && i + 1 < lines.size()) {
      ordered.push_back(lines[i] + "\n" + lines[i + 1]);
      ++i;
    } else {
      ordered.push_back(lines[i]);
    }
    if (!head) std::sort(ordered.begin() + block, ordered.end());
  }
  return ordered;
}

// Many destinations end their adds together. At one of them the first of
// two packets cannot be erased (the archiver leaves a directory in its
// place): the second goes all the same, that add keeps its record for the
// next run, and every other destination finishes as if alone.
TEST_F(PackPosixTest, PacketThatCannotBeErasedAmongManyKeepsOnlyItsRecord) {
  WriteFile(dir_.Sub("compress.cfg"),
            ReadFile(dir_.Sub("compress.cfg")) +
                "ARCHIVER ZIPSTUCK\n  IDENT 0,504B0304\n"
                "  ADD zip -j -q %a %f && for f in %f; do "
                "if grep -q STUCK $f; then rm $f && mkdir $f; fi; done\n"
                "  ADDMANY YES\nEND\n");
  auto config = Load("DEFAULTARCHIVER ZIPSTUCK\n");
  Lines expected;
  std::size_t bytes = 0;
  // More destinations than one thread erases for.
  constexpr int kLastNode = 13;
  for (int node = 2; node <= kLastNode; ++node) {
    const std::string n = std::to_string(node + 100);
    expected.push_back("p Packing for 2:5020/" + std::to_string(node) +
                       "@fidonet");
    for (const char* which : {"a", "b"}) {
      const std::string name = "00000" + n + which + ".pkt";
      const bool stuck = node == 4 && which[0] == 'a';
      const std::string packet =
          MakePacket(2, 5020, node, 0, stuck ? "STUCK" : "moves");
      WriteFile(pkt_ + name, packet);
      if (stuck)
        expected.push_back("! Unable to erase \"" + pkt_ + name + "\"");
      expected.push_back("p " + name + " -> B (ZIPSTUCK)");
      if (!stuck) bytes += packet.size();
    }
  }
  RunPack(*config);
  const std::string nodes = std::to_string(kLastNode - 1);
  expected.push_back("p PACK summary: packets " +
                     std::to_string(2 * (kLastNode - 1)) + ", bundles " +
                     nodes + ", bytes " + std::to_string(bytes) + ", nodes " +
                     nodes + ", failures 1, seconds N");
  Lines lines = testing::LogFileLines(log_);
  for (std::string& line : lines) {
    const std::size_t at = line.find(" -> ");
    if (at != std::string::npos) line.replace(at + 4, 12, "B");
  }
  EXPECT_EQ(InScanOrder(lines), InScanOrder(expected));
  EXPECT_EQ(ListDir(pkt_), Lines{"00000104a.pkt"});
  Lines left;
  for (const std::string& name : ListDir(outbound_)) {
    if (name[0] == '.' || name.find(".bsy") != std::string::npos) {
      left.push_back(name);
    }
  }
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].substr(left[0].size() - 4), ".add") << left[0];
  // Once the directory is gone, the next run finishes that add alone.
  testing::Shell("rmdir '" + pkt_ + "00000104a.pkt'");
  RunPack(*config);
  EXPECT_EQ(ListDir(pkt_), Lines{});
  for (const std::string& name : ListDir(outbound_)) {
    EXPECT_NE(name[0], '.') << name;
  }
}

// Between two PACK commands of one run the tosser writes a new packet under
// the name of one just packed, for another node: the second PACK packs it
// for that node, from its own scan.
TEST_F(PackPosixTest, SecondRunPacksWhatItsOwnScanFinds) {
  auto config = Load("");
  const std::string first = MakePacket(2, 5020, 2, 0, "first for /2");
  WriteFile(pkt_ + "00000001.pkt", first);
  RunPack(*config);
  const std::string second = MakePacket(2, 5020, 9, 0, "second for /9");
  WriteFile(pkt_ + "00000001.pkt", second);
  RunPack(*config);
  const Lines lines = testing::LogFileLines(log_);
  ASSERT_EQ(lines.size(), 6u);
  // Each run's summary counts its own packet.
  for (const auto& [at, size] :
       {std::make_pair(2, first.size()), std::make_pair(5, second.size())}) {
    EXPECT_EQ(lines[at], "p PACK summary: packets 1, bundles 1, bytes " +
                             std::to_string(size) +
                             ", nodes 1, failures 0, seconds N");
  }
  EXPECT_EQ(lines[3], "p Packing for 2:5020/9@fidonet");
  EXPECT_EQ(ListDir(pkt_), Lines{});
  EXPECT_EQ(ReadFile(outbound_ + "139c0002.flo"), "^" + Bundle() + kLineEnd);
  EXPECT_EQ(Unzipped("00000001.pkt"), first);
  // The node's own flow file lists a bundle holding its packet alone.
  std::string listed = ReadFile(outbound_ + "139c0009.flo");
  ASSERT_TRUE(testing::EndsInLineEnd(listed)) << listed;
  listed = testing::WithoutLineEnd(listed).substr(1);
  EXPECT_NE(listed, Bundle());
  EXPECT_EQ(testing::Shell("unzip -Z1 '" + listed + "' >'" + dir_.Sub("list") +
                           "' && unzip -p '" + listed + "' >'" +
                           dir_.Sub("body") + "'"),
            0);
  EXPECT_EQ(ReadFile(dir_.Sub("list")), "00000001.pkt\n");
  EXPECT_EQ(ReadFile(dir_.Sub("body")), second);
}

// The end of daylight saving time while packing: the local clock falls back
// an hour and then stands still, so anything that waited for it to move on
// would never finish. Every packet is packed with a bounded number of clock
// readings.
TEST_F(PackPosixTest, ClockSetBackMidRunFinishes) {
  auto config = Load("NAMEFORMAT TIME\n");
  WriteFile(pkt_ + "00000001.pkt", MakePacket(2, 5020, 2, 0, "earlier"));
  RunPack(*config);
  const LocalDate today = ReadLocalDate();
  int time_reads = 0;
  SetClockForTesting([today] { return today; },
                     [&time_reads] {
                       LocalTime t;
                       t.hour = ++time_reads < 5 ? 3 : 2;
                       return t;
                     });
  for (int i = 2; i <= 7; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%08d.pkt", i);
    WriteFile(pkt_ + name, MakePacket(2, 5020, i % 2 == 0 ? 2 : 3, 0));
  }
  RunPack(*config);
  SetClockForTesting(nullptr, nullptr);
  EXPECT_EQ(ListDir(pkt_), Lines{});
  int packed = 0;
  for (const std::string& line : testing::LogFileLines(log_)) {
    if (line.find(" -> ") != std::string::npos) ++packed;
  }
  EXPECT_EQ(packed, 7);
  EXPECT_LT(time_reads, 200);
}

// Two runs give the same time name: runs that overlap in one second, or a
// clock set back. The second run, for another node, must not add to the
// first one's bundle, which only that node's flow file lists.
TEST_F(PackPosixTest, SameTimeNameNeverMixesTwoNodes) {
  auto config = Load("NAMEFORMAT TIME\n");
  const LocalDate today = ReadLocalDate();
  auto same_second = [today] {
    SetClockForTesting([today] { return today; },
                       [] {
                         return LocalTime{12, 0, 0, 0};
                       });
  };
  same_second();
  const std::string for2 = MakePacket(2, 5020, 2, 0, "for /2");
  WriteFile(pkt_ + "00000001.pkt", for2);
  RunPack(*config);
  same_second();  // as a second process would start
  const std::string for3 = MakePacket(2, 5020, 3, 0, "for /3");
  WriteFile(pkt_ + "00000002.pkt", for3);
  RunPack(*config);
  SetClockForTesting(nullptr, nullptr);
  const std::string flow2 = ReadFile(outbound_ + "139c0002.flo");
  const std::string flow3 = ReadFile(outbound_ + "139c0003.flo");
  ASSERT_EQ(flow2.size(), flow3.size());
  EXPECT_NE(flow2, flow3);
  const std::string name2 = testing::WithoutLineEnd(flow2);
  EXPECT_EQ(name2.substr(0, name2.size() - 1) + "1" + kLineEnd, flow3);
  for (const auto& [flow, packet] :
       {std::make_pair(flow2, for2), std::make_pair(flow3, for3)}) {
    const std::string bundle = testing::WithoutLineEnd(flow).substr(1);
    EXPECT_EQ(
        testing::Shell("unzip -p '" + bundle + "' >'" + dir_.Sub("body") + "'"),
        0);
    EXPECT_EQ(ReadFile(dir_.Sub("body")), packet) << bundle;
  }
}

}  // namespace
}  // namespace bundor
