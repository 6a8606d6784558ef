// The pack command in-process, for the cases that need a failure the real
// binary cannot be brought to easily. The end-to-end tests of the program
// are in tests/pack_e2e_posix_test.cc.
#include "pack/pack.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/config.h"
#include "outbound/flow_file_area.h"
#include "pack/pack_testing.h"
#include "pack/packet_names.h"
#include "support/paths.h"
#include "support/text.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::Exists;
using testing::ListDir;
using testing::MakePacket;
using testing::ReadFile;
using testing::WriteFile;
using Lines = std::vector<std::string>;

// The cases follow PacketWorkName's rule that an extension counts as lower case only when it
// equals its own lower form. So "Out" gets "PKT", and in "/p.d/x.out" only the file's extension
// changes, not the dot in the directory name.
TEST(PacketWorkNameTest, KeepsTheLetterCaseOfTheOutExtension) {
  const struct {
    const char* out;
    const char* work;
  } cases[] = {
      {"/p/0000abcd.out", "/p/0000abcd.pkt"},
      {"/p/0000ABCD.OUT", "/p/0000ABCD.PKT"},
      {"/p/x.Out", "/p/x.PKT"},
      {"/p.d/x.out", "/p.d/x.pkt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PacketWorkName(c.out), c.work) << c.out;
  }
}

class PackTest : public testing::PackFixture {};

// With no ADD for the node's archiver, the OUT packet must end up under the name it was found
// with, unchanged. No bundle is made, no busy flag is left behind, and the summary counts one
// failure.
TEST_F(PackTest, ArchiverWithoutAddCommandLeavesThePacket) {
  auto config = Load("ARCHIVER LHA 2:5020/2\nTREATOUTASPKT YES\n");
  const std::string packet = MakePacket(2, 5020, 2, 0);
  WriteFile(pkt_ + "0000abcd.out", packet);
  RunPack(*config);
  EXPECT_EQ(testing::LogFileLines(log_),
            (Lines{"p Packing for 2:5020/2@fidonet",
                   "p 0000abcd.out: no ADD defined for archiver LHA",
                   "p PACK summary: packets 0, bundles 0, bytes 0, nodes 0, "
                   "failures 1, seconds N"}));
  EXPECT_EQ(ListDir(pkt_), Lines{"0000abcd.out"});
  EXPECT_EQ(ReadFile(pkt_ + "0000abcd.out"), packet);
  EXPECT_FALSE(Exists(Bundle()));
  EXPECT_FALSE(Exists(outbound_ + "139c0002.bsy"));
}

// A 200-letter packet name makes the ADD command too long to run. The logged line cuts the name to
// its first 64 characters, and the packet stays in PktDir.
TEST_F(PackTest, CommandTooLongForTheInterpreterLeavesThePacket) {
  auto config = Load("ARCHIVER ZIPCMD 2:5020/2\n");
  const std::string name = std::string(200, 'a') + ".pkt";
  WriteFile(pkt_ + name, MakePacket(2, 5020, 2, 0));
  RunPack(*config);
  EXPECT_EQ(testing::LogFileLines(log_),
            (Lines{"p Packing for 2:5020/2@fidonet",
                   "p " + name.substr(0, 64) +
                       ": ADD command of archiver ZIPCMD is too long",
                   "p PACK summary: packets 0, bundles 0, bytes 0, nodes 0, "
                   "failures 1, seconds N"}));
  EXPECT_EQ(ListDir(pkt_), Lines{name});
  EXPECT_FALSE(Exists(Bundle()));
}

// An outbound whose busy flag is always taken by another program between
// the test and the creation.
class RacingFlagArea final : public FlowFileArea {
 public:
  // Every address maps to one "race." base name in the root, with "flo" flow files. That is enough
  // of an outbound for the pack command to reach the busy flag.
  explicit RacingFlagArea(const std::string& root)
      : FlowFileArea(root, {"BSY"}) {}
  std::string BaseName(const DomainAddress&) const override {
    return AddBackslash(Root()) + "race.";
  }
  std::string DirectoryFor(const DomainAddress&, Flavour) const override {
    return AddBackslash(Root());
  }
  std::string FlowSuffix(Flavour) const override { return "flo"; }
  // IsBusy always reports the node free, yet creating the flag always answers kBusy, so the flag
  // seems taken between the test and the creation. Each removal asked for is counted in removals.
  bool IsBusy(const DomainAddress&) override { return false; }
  FlagResult SetBusyFlag(const DomainAddress&, bool create) override {
    if (!create) ++removals;
    return create ? FlagResult::kBusy : FlagResult::kRemoved;
  }
  int removals = 0;
};

// With the racing area standing in for the BSO outbound, the node is logged as busy. The flag was
// never ours, so no removal may be asked for (removals stays 0). The packet stays in PktDir and
// nothing reaches the tbox directory.
TEST_F(PackTest, FlagTakenBetweenTestAndCreationMeansBusy) {
  testing::MakeDirs(dir_.Sub("tbox"));
  auto config = Load("TBOXES " + dir_.Sub("tbox") + "\nMODE TBOX\n");
  auto racing = std::make_unique<RacingFlagArea>(dir_.Sub("race"));
  RacingFlagArea* area = racing.get();
  outbounds_->Put(OutboundMode::kBso, std::move(racing));
  WriteFile(pkt_ + "0000abcd.pkt", MakePacket(2, 5020, 2, 0));
  RunPack(*config);
  // Counted as handled, so no "Nothing to pack.".
  EXPECT_EQ(testing::LogFileLines(log_),
            (Lines{"p 2:5020/2@fidonet busy",
                   "p PACK summary: packets 0, bundles 0, bytes 0, nodes 0, "
                   "failures 0, seconds N"}));
  EXPECT_EQ(ListDir(pkt_), Lines{"0000abcd.pkt"});
  EXPECT_TRUE(ListDir(dir_.Sub("tbox")).empty());
  EXPECT_EQ(area->removals, 0);
}

}  // namespace
}  // namespace bundor
