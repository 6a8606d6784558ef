// The test archiver, run as the program runs it: added files come back out
// unchanged, and every failure has its exit code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::ListDir;
using testing::ReadFile;
using testing::RunProgram;
using testing::RunResult;
using testing::ScopedTempDir;
using testing::TinyarcBinary;
using testing::WriteFile;

// Fixture that runs the built tinyarc binary as a separate process, so each test sees only its
// files and exit codes.
class TinyarcTest : public ::testing::Test {
 protected:
  // Puts the binary's path ahead of the given words and runs it with `dir` passed on to
  // RunProgram, which is where extracted members land.
  RunResult Tinyarc(const std::vector<std::string>& args,
                    const std::string& dir = "") {
    std::vector<std::string> argv = {TinyarcBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, dir);
  }

  ScopedTempDir temp_;
};

TEST_F(TinyarcTest, AddedFilesExtractUnchanged) {
  const std::string first = testing::MakePacket(2, 5020, 1, 0);
  // NUL, CR, LF, 0x1A and 0xFF bytes would be changed by any text-mode handling, so getting this
  // back unchanged shows members are stored byte for byte.
  const std::string second(std::string("\0\r\n\x1A\xff", 5) + "tail");
  WriteFile(temp_.Sub("pkt/0000abcd.pkt"), first);
  WriteFile(temp_.Sub("pkt/0000ABCE.PKT"), second);
  WriteFile(temp_.Sub("pkt/notes.txt"), "not a packet");
  std::string archive = temp_.Sub("out/bundle.su0");
  testing::MakeDirs(temp_.Sub("out"));
  for (const char* name : {"0000abcd.pkt", "0000ABCE.PKT", "notes.txt"}) {
    EXPECT_EQ(0, Tinyarc({"a", archive, temp_.Sub(std::string("pkt/") + name)})
                     .exit_code)
        << name;
  }
  // The archive did not exist before the first add, so only that add wrote the signature at offset
  // 0.
  EXPECT_EQ("TINYARC1", ReadFile(archive).substr(0, 8));

  testing::MakeDirs(temp_.Sub("unpack"));
  // Fits folds a to z, so "*.pkt" also takes 0000ABCE.PKT, while notes.txt stays in the archive.
  EXPECT_EQ(0, Tinyarc({"e", archive, "*.pkt"}, temp_.Sub("unpack")).exit_code);
  EXPECT_EQ(std::vector<std::string>({"0000ABCE.PKT", "0000abcd.pkt"}),
            ListDir(temp_.Sub("unpack")));
  EXPECT_EQ(first, ReadFile(temp_.Sub("unpack/0000abcd.pkt")));
  EXPECT_EQ(second, ReadFile(temp_.Sub("unpack/0000ABCE.PKT")));
}

TEST_F(TinyarcTest, FailuresHaveTheirExitCodes) {
  WriteFile(temp_.Sub("garbage.su0"), "PK\x03\x04 not ours");
  WriteFile(temp_.Sub("empty.su0"), "TINYARC1");
  // 14 bytes are the 8 of the signature, a 4-byte name length of 5 and only 2 name bytes, so
  // ParseArchive runs out and gives 3.
  WriteFile(temp_.Sub("cut.su0"), std::string("TINYARC1\x05\0\0\0ab", 14));
  WriteFile(temp_.Sub("a.pkt"), "x");
  struct Case {
    std::vector<std::string> args;
    int exit_code;
  } cases[] = {
      {{}, 1},
      {{"x", "y", "z"}, 1},
      {{"a", temp_.Sub("new.su0"), temp_.Sub("missing.pkt")}, 2},
      {{"a", temp_.Sub("garbage.su0"), temp_.Sub("a.pkt")}, 3},
      {{"e", temp_.Sub("missing.su0"), "*.pkt"}, 2},
      {{"e", temp_.Sub("garbage.su0"), "*.pkt"}, 3},
      {{"e", temp_.Sub("cut.su0"), "*.pkt"}, 3},
      {{"e", temp_.Sub("empty.su0"), "*.pkt"}, 5},
      {{"fail", "0"}, 0},
      {{"fail", "7"}, 7},
      {{"fail", "255"}, 255},
  };
  for (const Case& c : cases) {
    std::string shown = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(c.exit_code, Tinyarc(c.args, temp_.path()).exit_code) << shown;
  }
  // Add reads the missing file before it touches the archive, so a failed add leaves no archive
  // behind.
  EXPECT_FALSE(testing::Exists(temp_.Sub("new.su0")));
}

TEST_F(TinyarcTest, MembersWithDirectoriesAreRefused) {
  // A member named ..\x.pkt or sub/x.pkt must never be written outside the
  // current directory.
  for (const std::string name : {"..\\x.pkt", "../x.pkt", "sub/x.pkt"}) {
    std::string archive = "TINYARC1";
    // One length byte and three zero bytes make the 4-byte little-endian name length; names here
    // are under 256 bytes.
    archive += static_cast<char>(name.size());
    archive += std::string(3, '\0') + name;
    archive += std::string("\x01\0\0\0\0\0\0\0", 8) + "z";
    WriteFile(temp_.Sub("evil.su0"), archive);
    // With unpack/sub present, a sub/x.pkt write could succeed, so only the refusal keeps it out.
    testing::MakeDirs(temp_.Sub("unpack/sub"));
    EXPECT_EQ(
        3, Tinyarc({"e", temp_.Sub("evil.su0"), "*.pkt"}, temp_.Sub("unpack"))
               .exit_code)
        << name;
    // ../x.pkt or ..\x.pkt, extracted from unpack, would land here.
    EXPECT_FALSE(testing::Exists(temp_.Sub("x.pkt"))) << name;
    EXPECT_FALSE(testing::Exists(temp_.Sub("unpack/sub/x.pkt"))) << name;
  }
}

}  // namespace
}  // namespace bundor
