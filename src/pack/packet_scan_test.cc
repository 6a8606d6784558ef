/*
 * Checks the first half of PACK: which names count as packets, how a header's destination is read,
 * how the progress line pads, and how ScanPacketDir files PktDir's packets by destination. Packets
 * are built with MakePacket and written into a ScopedTempDir, so each test reads real files. The
 * ScanPacketDir tests load a configuration whose directories all lie in that temporary directory,
 * capture standard output, and match the logged lines with regular expressions that allow for the
 * time stamp and a Windows line end.
 */
#include "pack/packet_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "config/config.h"
#include "pack/pack_testing.h"
#include "support/platform/platform.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::MakePacket;
using testing::ScopedTempDir;
using testing::WriteFile;

// Builds an expected address from plain ints; each value is cast to int16_t, as the header fields
// are, so test values must lie within that range to compare as written.
FtnAddress Address(int zone, int net, int node, int point) {
  FtnAddress a;
  a.Zone = static_cast<int16_t>(zone);
  a.Net = static_cast<int16_t>(net);
  a.Node = static_cast<int16_t>(node);
  a.Point = static_cast<int16_t>(point);
  return a;
}

// The test expects only the first three characters of the extension to count: "x.pktold" and
// "x.outbound" pass. "pkt" has no extension, "x.pkt.zip" ends in zip, and "/dir.pkt/x.txt" shows
// that a dot in a directory part is not taken as the extension.
TEST(IsPacketNameTest, LooksAtTheFirstThreeCharactersOfTheExtension) {
  const struct {
    const char* name;
    bool treat_out_as_pkt;
    bool expected;
  } cases[] = {
      {"0000abcd.pkt", false, true},
      {"0000ABCD.PKT", false, true},
      {"x.Pkt", false, true},
      {"x.pktold", false, true},
      {"x.pk", false, false},
      {"x.pkx", false, false},
      {"pkt", false, false},
      {"x.pkt.zip", false, false},
      {"x.out", false, false},
      {"x.out", true, true},
      {"X.OUT", true, true},
      {"x.outbound", true, true},
      {"x.su0", true, false},
      {"x.", true, false},
      {"/dir.pkt/x.txt", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsPacketName(c.name, c.treat_out_as_pkt), c.expected)
        << c.name << " treat_out_as_pkt=" << c.treat_out_as_pkt;
  }
}

TEST(ReadPacketDestinationTest, ReadsTheType2PlusFields) {
  ScopedTempDir dir;
  // The last cases check that each field is a signed 16-bit word: -1 to -4 come back negative, and
  // 32767 and -32768 are the two ends of int16_t. Each pass rewrites the same p.pkt.
  const struct {
    int zone, net, node, point;
  } cases[] = {
      {2, 5020, 2, 0},
      {1, 1, 1, 0},
      {2, 5020, 1, 5},
      {-1, -2, -3, -4},
      {32767, 32767, 32767, 32767},
      {-32768, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const std::string path = dir.Sub("p.pkt");
    WriteFile(path, MakePacket(c.zone, c.net, c.node, c.point));
    FtnAddress got;
    std::string why;
    ASSERT_TRUE(ReadPacketDestination(path, &got, &why)) << why;
    EXPECT_EQ(FormatAddress(got),
              FormatAddress(Address(c.zone, c.net, c.node, c.point)));
  }
}

// Many tossers fill only the older zone fields at 34 (origin) and 36
// (destination) and leave the Type 2+ ones at 48 and 52 zero.
TEST(ReadPacketDestinationTest, ZeroZoneIsTakenFromTheOlderField) {
  ScopedTempDir dir;
  const struct {
    int zone48, zone36, zone34;
    const char* expected;
  } cases[] = {
      {0, 2, 2, "2:5020/2"},   // only the older fields
      {0, 3, 1, "3:5020/2"},   // the destination's older field, not origin's
      {0, 0, 1, "0:5020/2"},   // no destination zone anywhere
      {4, 2, 2, "4:5020/2"},   // the Type 2+ field wins when set
  };
  for (const auto& c : cases) {
    std::string packet = MakePacket(c.zone48, 5020, 2, 0);
    packet[34] = static_cast<char>(c.zone34);
    packet[36] = static_cast<char>(c.zone36);
    WriteFile(dir.Sub("old.pkt"), packet);
    // got starts as 9:9/9.9, so a field the read left unset would show. Only the low byte at 34
    // and 36 is set, which is enough for these small zones. The third case gives 0 although the
    // origin's field holds 1: the origin's zone is never taken. Filling zone 0 from MAINADDRESS is
    // done by the scan, not here.
    FtnAddress got = Address(9, 9, 9, 9);
    std::string why;
    ASSERT_TRUE(ReadPacketDestination(dir.Sub("old.pkt"), &got, &why));
    EXPECT_EQ(FormatAddress(got), c.expected) << c.zone48 << c.zone36;
  }
}

// A header of exactly 58 bytes is enough; 57 bytes is refused with "57 of 58" in the text, 0 bytes
// with the shorter empty wording, and a missing file with the system's reason.
TEST(ReadPacketDestinationTest, NeedsAWholeHeader) {
  ScopedTempDir dir;
  const std::string header = MakePacket(2, 5020, 2, 0, "");
  ASSERT_EQ(header.size(), static_cast<size_t>(kPacketHeaderSize));
  WriteFile(dir.Sub("exact.pkt"), header);
  WriteFile(dir.Sub("short.pkt"), header.substr(0, kPacketHeaderSize - 1));
  WriteFile(dir.Sub("empty.pkt"), "");
  testing::MakeDirs(dir.Sub("dir.pkt"));
  FtnAddress got;
  std::string why;
  EXPECT_TRUE(ReadPacketDestination(dir.Sub("exact.pkt"), &got, &why));
  // Each refusal says why, naming the path; the system's own words end the
  // line of a file that cannot be read.
  const struct {
    const char* name;
    std::string why;
  } cases[] = {
      {"short.pkt", "Packet \"" + dir.Sub("short.pkt") +
                        "\" is shorter than a packet header (57 of 58 bytes), "
                        "left in PktDir"},
      {"empty.pkt",
       "Packet \"" + dir.Sub("empty.pkt") + "\" is empty, left in PktDir"},
      {"missing.pkt",
       "Unable to read packet \"" + dir.Sub("missing.pkt") + "\": "},
  };
  for (const auto& c : cases) {
    // The address starts as 7:7/7.7 and must stay so after each refusal: it is written only once a
    // whole header has been read.
    FtnAddress untouched = Address(7, 7, 7, 7);
    why.clear();
    EXPECT_FALSE(ReadPacketDestination(dir.Sub(c.name), &untouched, &why))
        << c.name;
    EXPECT_EQ(FormatAddress(untouched), "7:7/7.7") << c.name;
    // An expected text ending in a space is that of a file that cannot be read: only that prefix
    // is fixed, and more than two further characters must follow as the reason from the system.
    if (c.why.back() != ' ') {
      EXPECT_EQ(why, c.why);
    } else {
      EXPECT_EQ(why.substr(0, c.why.size()), c.why) << c.name;
      EXPECT_GT(why.size(), c.why.size() + 2) << "no reason: " << why;
    }
  }
}

// The packet is opened read-shared and only its header is read; the file, body included, must be
// byte for byte as written.
TEST(ReadPacketDestinationTest, NeverChangesThePacket) {
  ScopedTempDir dir;
  const std::string packet = MakePacket(2, 5020, 2, 0, "body");
  WriteFile(dir.Sub("p.pkt"), packet);
  FtnAddress got;
  std::string why;
  ASSERT_TRUE(ReadPacketDestination(dir.Sub("p.pkt"), &got, &why));
  EXPECT_EQ(testing::ReadFile(dir.Sub("p.pkt")), packet);
}

// Widths traced: before any Show the width is 0, so Clear is just "\r\r". "abc.pkt" sets it to 7,
// so "a.pkt" gets two spaces; "abcdef.pkt" widens it to 10, so "b.pkt" gets five and Clear writes
// ten spaces between its carriage returns.
TEST(ProgressLineTest, PadsToTheWidestNameSoFar) {
  ProgressLine progress;
  EXPECT_EQ(progress.Clear(), "\r\r");
  EXPECT_EQ(progress.Show("abc.pkt"), "\rabc.pkt");
  EXPECT_EQ(progress.Show("a.pkt"), "\ra.pkt  ");
  EXPECT_EQ(progress.Show("abcdef.pkt"), "\rabcdef.pkt");
  EXPECT_EQ(progress.Show("b.pkt"), "\rb.pkt     ");
  EXPECT_EQ(progress.Clear(), "\r          \r");
}

class ScanPacketDirTest : public ::testing::Test {
 protected:
  // Copies the shipped compress.cfg beside the configuration and loads one with MAINADDRESS
  // 2:5020/1 and ZIP as default archiver; `extra` is added as further lines.
  std::unique_ptr<Config> Load(const std::string& extra) {
    WriteFile(dir_.Sub("compress.cfg"),
              testing::ReadFile(BUNDOR_SOURCE_DIR "/etc/compress.cfg"));
    return testing::LoadConfigText(
        "MAINADDRESS 2:5020/1\nCOMPRESSFILE " + dir_.Sub("compress.cfg") +
        "\nINCOMINGDIR " + dir_.Sub("in") + "\nPKTDIR " + dir_.Sub("pkt") +
        "\nBSOROOT " + dir_.Sub("out") +
        "\nDOMAIN fidonet 2,1 #outbound\nDEFAULTARCHIVER ZIP\n" + extra);
  }
  // The packet names filed under each destination.
  static std::map<std::string, std::vector<std::string>> Filed(
      const PacketLists& lists) {
    // Keyed by address text, so a test compares with FormatAddress output; this map's order
    // follows the text, not the address order of PacketLists.
    std::map<std::string, std::vector<std::string>> filed;
    for (const auto& entry : lists) {
      for (const std::string& path : entry.second.packets) {
        filed[FormatAddress(entry.first)].push_back(path);
      }
    }
    return filed;
  }
  ScopedTempDir dir_;
};

// Of the entries written, only a.pkt, B.PKT and c.pktold are expected to be filed: d.out without
// TREATOUTASPKT, note.txt by its name, short.pkt at 10 bytes, dir.pkt as a directory and
// .hidden.pkt are passed over.
TEST_F(ScanPacketDirTest, FilesPlainPacketFilesByHeaderAddress) {
  auto config = Load("");
  const std::string pkt = dir_.Sub("pkt/");
  WriteFile(pkt + "a.pkt", MakePacket(2, 5020, 2, 0));
  WriteFile(pkt + "B.PKT", MakePacket(1, 1, 1, 0));
  WriteFile(pkt + "c.pktold", MakePacket(2, 5020, 2, 0));
  WriteFile(pkt + "d.out", MakePacket(2, 5020, 2, 0));
  WriteFile(pkt + ".hidden.pkt", MakePacket(2, 5020, 2, 0));
  WriteFile(pkt + "note.txt", MakePacket(2, 5020, 2, 0));
  WriteFile(pkt + "short.pkt", "0123456789");
  testing::MakeDirs(pkt + "dir.pkt");
  ::testing::internal::CaptureStdout();
  const PacketLists lists = ScanPacketDir(*config);
  const std::string console = ::testing::internal::GetCapturedStdout();

  auto filed = Filed(lists);
  ASSERT_EQ(filed.size(), 2u);
  EXPECT_EQ(filed["1:1/1"], std::vector<std::string>{pkt + "B.PKT"});
  std::vector<std::string> zone2 = filed["2:5020/2"];
  // Sorted because the order in which the directory search returns names is not fixed.
  std::sort(zone2.begin(), zone2.end());
  EXPECT_EQ(zone2, (std::vector<std::string>{pkt + "a.pkt", pkt + "c.pktold"}));
  // Standard output is no terminal here: no progress line, only the one
  // line about the short packet, which stays as it was. (The capture reads
  // the line end back as LF alone on Windows.)
  static const std::regex kShortLine(
      "! [0-9]{2}:[0-9]{2}:[0-9]{2} Packet \"(.*)\" is shorter than a packet "
      "header \\(10 of 58 bytes\\), left in PktDir\r?\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(console, m, kShortLine)) << console;
  EXPECT_EQ(m[1].str(), pkt + "short.pkt");
  EXPECT_EQ(testing::ReadFile(pkt + "short.pkt"), "0123456789");
}

TEST_F(ScanPacketDirTest, OutFilesWhenTreatedAsPackets) {
  // With TREATOUTASPKT YES, OUT files in either letter case are filed under the address in their
  // header like PKT files.
  auto config = Load("TREATOUTASPKT YES\n");
  const std::string pkt = dir_.Sub("pkt/");
  WriteFile(pkt + "d.out", MakePacket(2, 5020, 2, 0));
  WriteFile(pkt + "E.OUT", MakePacket(2, 5020, 3, 0));
  ::testing::internal::CaptureStdout();
  const PacketLists lists = ScanPacketDir(*config);
  ::testing::internal::GetCapturedStdout();
  auto filed = Filed(lists);
  EXPECT_EQ(filed["2:5020/2"], std::vector<std::string>{pkt + "d.out"});
  EXPECT_EQ(filed["2:5020/3"], std::vector<std::string>{pkt + "E.OUT"});
}

TEST_F(ScanPacketDirTest, NewDestinationsAreResolvedAndConfiguredOnesKept) {
  // 2:5020/2 has an ARCHIVER line, so its rules carry ARJ; 99:1/1 has none and gets rules made for
  // it from the default domain, with packing enabled. The last check expects the configuration to
  // hold no record for 99:1/1 afterwards.
  auto config = Load("ARCHIVER ARJ 2:5020/2\nDEFAULTDOMAIN fidonet\n");
  const std::string pkt = dir_.Sub("pkt/");
  WriteFile(pkt + "a.pkt", MakePacket(2, 5020, 2, 0));
  WriteFile(pkt + "b.pkt", MakePacket(99, 1, 1, 0));
  ::testing::internal::CaptureStdout();
  const PacketLists lists = ScanPacketDir(*config);
  ::testing::internal::GetCapturedStdout();
  const auto known_list = lists.find(Address(2, 5020, 2, 0));
  ASSERT_NE(known_list, lists.end());
  const Destination* known = &known_list->second.destination;
  ASSERT_NE(known->Archiver, nullptr);
  EXPECT_EQ(known->Archiver->Name, "ARJ");
  EXPECT_EQ(known_list->second.packets,
            std::vector<std::string>{pkt + "a.pkt"});
  const auto fresh_list = lists.find(Address(99, 1, 1, 0));
  ASSERT_NE(fresh_list, lists.end());
  const Destination* fresh = &fresh_list->second.destination;
  EXPECT_TRUE(fresh->PackEnabled);
  EXPECT_EQ(Config::DestinationText(*fresh), "99:1/1@fidonet");
  EXPECT_EQ(fresh_list->second.packets,
            std::vector<std::string>{pkt + "b.pkt"});
  // The scan reads the configuration and makes no record in it.
  EXPECT_EQ(config->FindOrCreateDestination(Address(99, 1, 1, 0), false),
            nullptr);
}

TEST_F(ScanPacketDirTest, EmptyOrMissingDirectoryFilesNothing) {
  auto config = Load("");
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(ScanPacketDir(*config).empty());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  // The missing directory keeps PktDir's own trailing separator, since the scan joins PktDir and
  // each name directly.
  const std::string missing = dir_.Sub("missing") + config->PktDir.back();
  config->PktDir = missing;
  ::testing::internal::CaptureStdout();
  // Two scans in one process log the unreadable directory once: TellProblem logs each problem text
  // only the first time it is told.
  const PacketLists first = ScanPacketDir(*config);
  const PacketLists second = ScanPacketDir(*config);
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(first.empty());
  EXPECT_TRUE(second.empty());
  // Told once per run, with the path and the system's reason.
  static const std::regex kLine(
      "! [0-9]{2}:[0-9]{2}:[0-9]{2} Unable to read PktDir \"(.*)\": "
      // Captured standard output reads CR LF as LF on Windows.
      "[^\r\n]*[a-z][^\r\n]*\r?\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(console, m, kLine)) << console;
  EXPECT_EQ(m[1].str(), missing);
}

}  // namespace
}  // namespace bundor
