// Bad input of every kind given to the real program: binary garbage and NUL
// bytes in the configuration, overlong lines, a packet directory of many
// thousand entries, and names that make paths longer than 255 characters.
// Each gets a clear answer, and no file is touched that should not be.
#include <gtest/gtest.h>

#include <cstdio>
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
using testing::RunResult;
using testing::WriteFile;

// An archiver that only copies the packet to the bundle, so that runs over
// many packets stay fast, and a real zip.
const char kArchivers[] =
    "ARCHIVER TRUE\n"
    "  IDENT 0,54525545\n"
    "  ADD cp %f %a\n"
    "  EXTRACT true %a %f\n"
    "END\n"
    "ARCHIVER ZIP\n"
    "  IDENT 0,504B0304\n"
    "  ADD zip -j -q %a %f\n"
    "  EXTRACT unzip -o -j -qq -C %a %f\n"
    "END\n";

class BadInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir_.Sub("compress.cfg"), kArchivers);
    for (const std::string& d : {pkt_, in_, unpacked_, dir_.Sub("run")}) {
      MakeDirs(d);
    }
  }

  // The lines of a working configuration, without a trailing line end.
  std::string GoodLines(const std::string& archiver) {
    return "MAINADDRESS 2:5020/1\nCOMPRESSFILE " + dir_.Sub("compress.cfg") +
           "\nINCOMINGDIR " + in_ + "\nUNPACKDIR " + unpacked_ + "\nPKTDIR " +
           pkt_ + "\nLOGFILE " + dir_.Sub("bundor.log") + "\nBSOROOT " +
           dir_.Sub("ftn") +
           "\nDOMAIN fidonet 2,1,3,4,5,6 #outbound\nDEFAULTARCHIVER " +
           archiver + "\nDEFAULTFLAVOUR NORMAL\nQUIET YES";
  }

  RunResult Run(const std::string& config_text,
                const std::vector<std::string>& commands = {"PACK"}) {
    WriteFile(dir_.Sub("bundor.ctl"), config_text);
    std::vector<std::string> args = {"-C" + dir_.Sub("bundor.ctl")};
    args.insert(args.end(), commands.begin(), commands.end());
    return testing::RunBundor(args, dir_.Sub("run"));
  }

  std::string ConfigAt(int line) {
    return dir_.Sub("bundor.ctl") + "(" + std::to_string(line) + "): ";
  }

  std::string Log() { return ReadFile(dir_.Sub("bundor.log")); }

  testing::ScopedTempDir dir_;
  const std::string pkt_ = dir_.Sub("pkt") + "/";
  const std::string in_ = dir_.Sub("in") + "/";
  const std::string unpacked_ = dir_.Sub("unpacked") + "/";
};

// Bytes that look like nothing: every byte value, repeated, with no line
// end in the first line.
std::string Garbage() {
  std::string bytes;
  for (int round = 0; round < 16; ++round) {
    for (int i = 255; i >= 0; --i) {
      if (i != '\n' && i != '\r' && i != 0x1A) {
        bytes.push_back(static_cast<char>((i * 7 + round) & 0xFF));
      }
    }
  }
  return bytes;
}

struct ConfigCase {
  const char* name;
  std::string text;
  std::string message;  // after "<file>(<line>): "
  int line;
};

TEST_F(BadInputTest, BrokenConfigurationsAreRefusedByFileAndLine) {
  const std::string good = GoodLines("TRUE");
  const std::string long_comment = "; " + std::string(1000, 'x');
  const std::vector<ConfigCase> cases = {
      {"binary garbage", std::string("\xEF\xBB") + Garbage(),
       "unrecognized keyword \"", 1},
      {"NUL inside a value", std::string("MAINADDRESS 2:5020/1\0junk\n", 26),
       "failed to parse MainAddress", 1},
      {"a line of NULs", good + "\n" + std::string(8, '\0') + "\n",
       "unrecognized keyword \"", 12},
      {"overlong comment counts as one line",
       good + "\n" + long_comment + "\nNOSUCHKEYWORD 1\n",
       "unrecognized keyword \"NOSUCHKEYWORD\"", 13},
      {"overlong keyword", std::string(400, 'K') + "\n",
       "unrecognized keyword \"" + std::string(200, 'K'), 1},
  };
  for (const ConfigCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = Run(c.text);
    EXPECT_EQ(run.exit_code, 255) << run.out;
    EXPECT_NE(run.out.find(ConfigAt(c.line) + c.message), std::string::npos)
        << run.out;
    EXPECT_TRUE(testing::EndsInLineEnd(run.out)) << run.out;
    EXPECT_EQ(run.out.find("Memory leak"), std::string::npos);
    EXPECT_EQ(run.err, "");
  }
}

// Many thousand packets of a destination that is not packed are scanned,
// every header read, and left alone, while the few others are packed.
TEST_F(BadInputTest, HugePacketDirectoryIsScannedAndLeftAlone) {
  const int kEntries = 20000;
  for (int i = 0; i < kEntries; ++i) {
    char name[16];
    snprintf(name, sizeof(name), "%08x.pkt", i);
    WriteFile(pkt_ + name, MakePacket(2, 5020, 2, 0, name));
  }
  for (const char* name : {"f0000001.pkt", "f0000002.pkt", "f0000003.pkt"}) {
    WriteFile(pkt_ + name, MakePacket(2, 5020, 3, 0, name));
  }
  const RunResult run = Run(GoodLines("TRUE") + "\nNOPACK 2:5020/2\n");
  EXPECT_EQ(run.exit_code, 0) << run.out.substr(0, 1000);
  EXPECT_EQ(ListDir(pkt_).size(), static_cast<size_t>(kEntries)) << Log();
  EXPECT_FALSE(Exists(pkt_ + "f0000001.pkt")) << Log();
  const std::string log = Log();
  EXPECT_NE(log.find("Packing for 2:5020/3@fidonet"), std::string::npos);
  EXPECT_EQ(log.find("2:5020/2"), std::string::npos) << "NOPACK not kept";
}

// Linux takes names of up to 255 bytes, so their full paths are longer
// than the program's texts. Such a name must never be cut into the name of
// another file: the decoy with the cut name stays untouched.
TEST_F(BadInputTest, PathsOver255CharactersNeverReachAnotherFile) {
  if (!testing::HaveProgram("zip")) GTEST_SKIP() << "zip is missing";
  const std::string stem(245, 'a');
  const std::string packet = MakePacket(2, 5020, 2, 0, "long");
  WriteFile(pkt_ + stem + ".pkt", packet);
  WriteFile(dir_.Sub("src/00000001.pkt"), MakePacket(2, 5020, 1, 0, "in"));
  ASSERT_EQ(testing::Shell("cd '" + dir_.Sub("src") + "' && zip -q '" + in_ +
                           stem + ".mo0' 00000001.pkt"),
            0);
  const std::string bundle = ReadFile(in_ + stem + ".mo0");
  // What a cut to 255 characters would leave of each path.
  const std::vector<std::string> decoys = {
      (pkt_ + stem + ".pkt").substr(0, 255),
      (in_ + stem + ".mo0").substr(0, 255),
      (in_ + stem + ".bad").substr(0, 255)};
  for (const std::string& decoy : decoys) WriteFile(decoy, "decoy");
  const RunResult run = Run(GoodLines("ZIP"), {"PACK", "UNPACK"});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  const std::string log = Log();
  for (const std::string& decoy : decoys) {
    EXPECT_EQ(ReadFile(decoy), "decoy") << decoy << "\n" << log;
  }
  // The packet could not be handed to the archiver and stays.
  EXPECT_EQ(ReadFile(pkt_ + stem + ".pkt"), packet) << log;
  EXPECT_EQ(log.find(" -> "), std::string::npos) << log;
  // The bundle is extracted (the archiver sees a name of Bundor's own) and
  // its packet delivered, or it stays whole, under its name or set aside
  // (under a name from the clock when no ".bad" name fits); one of the two.
  bool kept = false;
  for (const std::string& name : ListDir(in_)) {
    if (ReadFile(in_ + name) == bundle) kept = true;
  }
  int delivered = 0;
  for (const std::string& name : ListDir(unpacked_)) {
    if (ReadFile(unpacked_ + name) == MakePacket(2, 5020, 1, 0, "in")) {
      ++delivered;
    }
  }
  EXPECT_EQ(kept ? 0 : 1, delivered) << log;
  EXPECT_NE(log.find(stem.substr(0, 64) + ": "), std::string::npos) << log;
}

}  // namespace
}  // namespace bundor
