// The UNPACK command of the real program on every platform, with the test
// archiver tinyarc doing the extraction through the platform's command
// interpreter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "support/build.h"
#include "support/platform/platform.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::ListDir;
using testing::MakeDirs;
using testing::MakePacket;
using testing::ReadFile;
using testing::RunResult;
using testing::ScopedTempDir;
using testing::WriteFile;

struct Member {
  std::string name;
  std::string content;
};

void PutNumber(std::string* out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
}

// A tinyarc archive of the members: its signature, then per member the
// name and the data, each after its length.
std::string TinyArchive(const std::vector<Member>& members) {
  std::string archive = "TINYARC1";
  for (const Member& m : members) {
    PutNumber(&archive, m.name.size(), 4);
    archive += m.name;
    PutNumber(&archive, m.content.size(), 8);
    archive += m.content;
  }
  return archive;
}

std::vector<Member> TwoPackets() {
  return {{"0000abcd.pkt", MakePacket(2, 5020, 1, 0, "first\r\n")},
          {"0000beef.pkt", MakePacket(2, 463, 68, 3, "second\r\n")}};
}

// Their bytes together, as the summary of a run counts them.
std::size_t TwoPacketBytes() {
  std::size_t bytes = 0;
  for (const auto& packet : TwoPackets()) bytes += packet.content.size();
  return bytes;
}

// TINY extracts with tinyarc; BROKEN (files starting with "BROK") always
// fails with exit code 3. The quiet redirection follows a command without a
// space, and "3>" would redirect a file descriptor: the removed %p leaves
// the space that keeps the number an argument.
std::string CompressText() {
  const std::string tinyarc = testing::TinyarcBinary();
  std::string text = "ARCHIVER TINY\n  IDENT 0,54494E5941524331\n";
  text += "  ADD " + tinyarc + " a %a %f\n";
  text += "  EXTRACT " + tinyarc + " e %a %f\nEND\n";
  text += "ARCHIVER BROKEN\n  IDENT 0,42524F4B\n";
  text += "  EXTRACT " + tinyarc + " fail 3 %p\nEND\n";
  return text;
}

class UnpackTinyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* sub : {"in", "pkt", "out", "bso"}) MakeDirs(dir_.Sub(sub));
    WriteFile(dir_.Sub("compress.cfg"), CompressText());
  }

  std::string In(const std::string& name = "") const {
    return dir_.Sub("in/" + name);
  }
  std::string Pkt(const std::string& name = "") const {
    return dir_.Sub("pkt/" + name);
  }

  // Writes the configuration; without `own_unpack_dir` packets go to
  // IncomingDir.
  void Configure(bool own_unpack_dir = true) {
    std::string text = "MAINADDRESS 2:5020/999\nCOMPRESSFILE " +
                       dir_.Sub("compress.cfg") + "\nINCOMINGDIR " + In() +
                       "\nPKTDIR " + dir_.Sub("out") + "\nBSOROOT " +
                       dir_.Sub("bso") + "\nLOGFILE " + dir_.Sub("bundor.log") +
                       "\nQUIET YES\n";
    if (own_unpack_dir) text += "UNPACKDIR " + Pkt() + "\n";
    WriteFile(dir_.Sub("bundor.ctl"), text);
  }

  // The log lines of an UNPACK run as "<mark> <message>", without times;
  // other output as "? <line>".
  std::vector<std::string> Unpack() {
    RunResult r = testing::RunBundor({"-C" + dir_.Sub("bundor.ctl"), "UNPACK"},
                                     dir_.path());
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("Memory leak"), std::string::npos) << r.out;
    static const std::regex kLine("([up!]) \\d\\d:\\d\\d:\\d\\d (.*)");
    std::string out = r.out;
    const std::string banner = BannerText();
    if (out.compare(0, banner.size(), banner) == 0) out.erase(0, banner.size());
    std::vector<std::string> events;
    for (size_t start = 0, end; start < out.size();
         start = end + std::string(kLineEnd).size()) {
      end = out.find(kLineEnd, start);
      if (end == std::string::npos) end = out.size();
      std::string line = out.substr(start, end - start);
      std::smatch m;
      events.push_back(std::regex_match(line, m, kLine)
                           ? m[1].str() + " " + m[2].str()
                           : "? " + line);
    }
    return events;
  }

  void ExpectPackets(const std::string& dir,
                     const std::vector<Member>& packets) {
    std::vector<std::string> names;
    for (const Member& p : packets) {
      names.push_back(p.name);
      EXPECT_EQ(ReadFile(dir + p.name), p.content) << p.name;
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(ListDir(dir), names);
  }

  ScopedTempDir dir_;
};

TEST_F(UnpackTinyTest, ExtractsIntoUnpackDirAndDeletesTheBundle) {
  Configure();
  WriteFile(In("0000abcd.mo0"), TinyArchive(TwoPackets()));
  EXPECT_EQ(Unpack(), std::vector<std::string>{"u 0000abcd.mo0 (TINY)"});
  ExpectPackets(Pkt(), TwoPackets());
  EXPECT_TRUE(ListDir(In()).empty());
  EXPECT_TRUE(std::regex_match(
      ReadFile(dir_.Sub("bundor.log")),
      std::regex("u \\d\\d [A-Z][a-z][a-z] \\d\\d:\\d\\d:\\d\\d BNDR " +
                 WithLineEnds("0000abcd\\.mo0 \\(TINY\\)\n") +
                 "u \\d\\d [A-Z][a-z][a-z] \\d\\d:\\d\\d:\\d\\d BNDR " +
                 WithLineEnds("UNPACK summary: packets 2, bundles 1, bytes " +
                              std::to_string(TwoPacketBytes()) +
                              ", failures 0, seconds \\d+\n"))));
}

TEST_F(UnpackTinyTest, SamePacketNameFromTwoBundlesKeepsBoth) {
  Configure();
  const Member one = {"0000abcd.pkt", MakePacket(2, 5020, 1, 0, "one\r\n")};
  const Member two = {"0000abcd.pkt", MakePacket(2, 5020, 1, 0, "two\r\n")};
  const Member old = {"0000abcd.pkt", MakePacket(2, 5020, 1, 0, "old\r\n")};
  WriteFile(Pkt(old.name), old.content);
  WriteFile(In("00000001.mo0"), TinyArchive({one}));
  WriteFile(In("00000002.tu0"), TinyArchive({two}));
  EXPECT_EQ(Unpack().size(), 2u);
  EXPECT_EQ(ListDir(Pkt()),
            (std::vector<std::string>{"0000abcd.pkt", "0000abce.pkt",
                                      "0000abcf.pkt"}));
  EXPECT_EQ(ReadFile(Pkt("0000abcd.pkt")), old.content);
  std::vector<std::string> contents = {ReadFile(Pkt("0000abce.pkt")),
                                       ReadFile(Pkt("0000abcf.pkt"))};
  std::sort(contents.begin(), contents.end());
  std::vector<std::string> expected = {one.content, two.content};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(contents, expected);
}

// A run stopped after it had delivered the packets and before it deleted
// the bundle: the next run delivers nothing twice.
TEST_F(UnpackTinyTest, PacketsDeliveredBeforeAreNotDuplicated) {
  Configure();
  const std::vector<Member> packets = TwoPackets();
  for (const Member& p : packets) WriteFile(Pkt(p.name), p.content);
  WriteFile(In("0000abcd.mo0"), TinyArchive(packets));
  EXPECT_EQ(Unpack(), std::vector<std::string>{"u 0000abcd.mo0 (TINY)"});
  ExpectPackets(Pkt(), packets);
  EXPECT_TRUE(ListDir(In()).empty());
}

TEST_F(UnpackTinyTest, FailingArchiverSetsTheBundleAside) {
  Configure();
  WriteFile(In("0000abcd.we0"), "BROKEN");
  EXPECT_EQ(Unpack(), (std::vector<std::string>{
                          "! 0000abcd.we0: BROKEN archiver reported rc=#3",
                          "u 0000abcd.we0: renamed to " + In("0000abcd.bad")}));
  EXPECT_EQ(ListDir(In()), std::vector<std::string>{"0000abcd.bad"});
  EXPECT_EQ(ReadFile(In("0000abcd.bad")), "BROKEN");
}

TEST_F(UnpackTinyTest, SecondBadNameIsAdvanced) {
  Configure();
  WriteFile(In("0001abcd.mo0"), "garbage");
  WriteFile(In("0001abcd.tu0"), "garbage");
  std::vector<std::string> events = Unpack();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].substr(14), ": unrecognized type of archive");
  EXPECT_EQ(events[1].substr(14), ": renamed to " + In("0001abcd.bad"));
  EXPECT_EQ(events[3].substr(14), ": renamed to " + In("0001abcd.bae"));
  EXPECT_EQ(ListDir(In()),
            (std::vector<std::string>{"0001abcd.bad", "0001abcd.bae"}));
}

// A name the Windows command interpreter would expand even in quotes never
// reaches it: the archiver is given a name Bundor chose.
TEST_F(UnpackTinyTest, NameWithPercentSign) {
  Configure();
  WriteFile(In("100%PATH%.mo0"), TinyArchive(TwoPackets()));
  std::vector<std::string> events = Unpack();
  EXPECT_EQ(events, std::vector<std::string>{"u 100%PATH%.mo0 (TINY)"});
  ExpectPackets(Pkt(), TwoPackets());
}

TEST_F(UnpackTinyTest, UnpackDirEqualToIncomingDir) {
  Configure(/*own_unpack_dir=*/false);
  WriteFile(In("0000abcd.sa0"), TinyArchive(TwoPackets()));
  EXPECT_EQ(Unpack(), std::vector<std::string>{"u 0000abcd.sa0 (TINY)"});
  ExpectPackets(In(), TwoPackets());
  EXPECT_EQ(Unpack(), std::vector<std::string>{"u Nothing to unpack."});
  ExpectPackets(In(), TwoPackets());
}

}  // namespace
}  // namespace bundor
