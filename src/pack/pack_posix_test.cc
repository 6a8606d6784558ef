// The pack command in-process with Debian's zip and the POSIX shell as the
// archiver's tools.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/config.h"
#include "outbound/outbound_area.h"
#include "pack/pack.h"
#include "pack/pack_packet.h"
#include "pack/pack_testing.h"
#include "support/paths.h"
#include "support/text.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::ListDir;
using testing::MakePacket;
using testing::ReadFile;
using testing::WriteFile;
using Lines = std::vector<std::string>;

class PackPosixTest : public testing::PackFixture {};

TEST_F(PackPosixTest, UnlistableBundleKeepsThePacketUntilItIsListed) {
  const std::string flow = outbound_ + "139c0002.flo";
  testing::MakeDirs(flow);  // a flow file no one can append to
  const std::string packet = MakePacket(2, 5020, 2, 0);
  WriteFile(pkt_ + "0000abcd.pkt", packet);
  auto config = Load("");
  RunPack(config.get());
  Lines lines = testing::LogFileLines(log_);
  ASSERT_EQ(lines.size(), 2u);
  const std::string prefix =
      "p 0000abcd.pkt: unable to list " + Bundle() + " in a flow file, rc=#";
  EXPECT_EQ(lines[1].substr(0, prefix.size()), prefix) << lines[1];
  EXPECT_EQ(ReadFile(pkt_ + "0000abcd.pkt"), packet);
  EXPECT_EQ(Unzipped("0000abcd.pkt"), packet);

  // Once the flow file can be written, the next run lists the bundle.
  testing::Shell("rmdir '" + flow + "'");
  config = Load("");
  RunPack(config.get());
  EXPECT_EQ(ReadFile(flow), "^" + Bundle() + "\r\n");
  EXPECT_TRUE(ListDir(pkt_).empty());
  EXPECT_EQ(Unzipped("0000abcd.pkt"), packet);
}

TEST_F(PackPosixTest, PacketThatCannotBeErasedCountsAsPacked) {
  auto config = Load("DEFAULTARCHIVER ZIPDIR\nTREATOUTASPKT YES\n");
  const std::string packet = MakePacket(2, 5020, 2, 0);
  WriteFile(pkt_ + "0000abcd.out", packet);
  RunPack(config.get());
  const std::string bundle_name = "b09d72d7." + LowerString(DaySuffix()) + "0";
  EXPECT_EQ(testing::LogFileLines(log_),
            (Lines{"p Packing for 2:5020/2@fidonet",
                   "! Unable to erase \"" + pkt_ + "0000abcd.pkt\"",
                   "p 0000abcd.out -> " + bundle_name + " (ZIPDIR)"}));
  // Packed: the packet keeps its PKT name and the bundle is listed.
  EXPECT_EQ(ListDir(pkt_), Lines{"0000abcd.pkt"});
  EXPECT_EQ(ReadFile(outbound_ + "139c0002.flo"), "^" + Bundle() + "\r\n");
  EXPECT_EQ(Unzipped("0000abcd.pkt"), packet);
}

TEST_F(PackPosixTest, SecondRunInTheSameProcessFindsPackedPathsAbsent) {
  auto config = Load("");
  WriteFile(pkt_ + "0000abcd.pkt", MakePacket(2, 5020, 2, 0));
  RunPack(config.get());
  WriteFile(pkt_ + "0000abce.pkt", MakePacket(2, 5020, 2, 0));
  RunPack(config.get());
  const std::string bundle_name = "b09d72d7." + LowerString(DaySuffix()) + "0";
  EXPECT_EQ(testing::LogFileLines(log_),
            (Lines{"p Packing for 2:5020/2@fidonet",
                   "p 0000abcd.pkt -> " + bundle_name + " (ZIP)",
                   "p Packing for 2:5020/2@fidonet",
                   "p " + pkt_ + "0000abcd.pkt is absent",
                   "p 0000abce.pkt -> " + bundle_name + " (ZIP)"}));
  EXPECT_EQ(ReadFile(outbound_ + "139c0002.flo"), "^" + Bundle() + "\r\n");
}

}  // namespace
}  // namespace bundor
