// The configuration reader as a user meets it: the real program run on
// real configuration files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/platform/platform.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::Exists;
using testing::RunBundor;
using testing::RunResult;
using testing::ScopedTempDir;
using testing::Shell;
using testing::WriteFile;

// Every expected output begins with this banner, passed through WithLineEnds like the other
// expected texts so that the comparisons hold whatever line end kLineEnd is.
const std::string kBanner = WithLineEnds("Bundor v2.0rc1\n\n");

// A minimal compress file with one archiver; Valid() points COMPRESSFILE at it, so the end check
// that at least one archiver was read passes.
constexpr char kCompressText[] =
    "ARCHIVER ZIP\n"
    "  IDENT 0,504B0304\n"
    "  ADD zip -j %a %f\n"
    "  EXTRACT unzip -o %a %f\n"
    "END\n";

class ConfigBinaryTest : public ::testing::Test {
 protected:
  ConfigBinaryTest() {
    // The program sees the directory by its real name.
    base_ = dir_.path();
    // The program prints full paths of its own making, so base_ must be the resolved name for the
    // expected texts to match; if realpath fails, the path from dir_ is kept.
    char resolved[4096];
    if (realpath(base_.c_str(), resolved) != nullptr) base_ = resolved;
    WriteFile(base_ + "/compress.cfg", kCompressText);
    // The directories a sysop makes; a missing one is told.
    for (const char* d : {"/in", "/pkt", "/fido"}) testing::MakeDirs(base_ + d);
  }

  // The configuration text with @T@ standing for the test directory.
  std::string WriteConfig(const std::string& name, std::string text) {
    // Each "@T@" is replaced in turn, with the next search starting where the last replacement
    // began; "INCOMINGDIR @T@/in" becomes "INCOMINGDIR " + base_ + "/in".
    for (size_t at = text.find("@T@"); at != std::string::npos;
         at = text.find("@T@", at)) {
      text.replace(at, 3, base_);
    }
    WriteFile(base_ + "/" + name, text);
    // The full path is returned because tests pass it with -C and expect it, unchanged, at the
    // head of error messages.
    return base_ + "/" + name;
  }

  // These lines carry a main address, an archiver, INCOMINGDIR and PKTDIR, which the end checks
  // require, plus a BSOROOT root; `more` is appended after them, so its lines are read last.
  std::string Valid(const std::string& more = "") {
    return "MAINADDRESS 2:5020/1\n"
           "COMPRESSFILE @T@/compress.cfg\n"
           "INCOMINGDIR @T@/in\n"
           "PKTDIR @T@/pkt\n"
           "BSOROOT @T@/fido\n" +
           more;
  }

  // dir_ comes before base_ so the temporary directory exists when the constructor body reads its
  // path.
  ScopedTempDir dir_;
  std::string base_;
};

TEST_F(ConfigBinaryTest, ErrorsAreReportedWithFileAndLine) {
  const struct {
    const char* text;
    const char* expected;  // after "<file>"
  } cases[] = {
      {"; node\nMAINADDRESS 2:5020/1\nPKTDIR pkt\nPKTDIR other\n",
       "(4): redifinition of path\n"},
      {"\n\nMaxArchive 15\n",
       "(3): number GE 16 expected; MAXARCHIVE is 0 (no limit) or at least 16 "
       "kilobytes\n"},
      {"DOMAIN fido 2 MAIN\n", "(1): NOMAINZONE expected\n"},
      {"; nothing but comments\n\n", "(2): mainaddress is undefined\n"},
      {"MAINADDRESS 2:5020/1\r\nCOMPRESSFILE @T@/compress.cfg\r\n"
       "INCOMINGDIR in\r\n",
       "(3): PktDir is undefined\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string file = WriteConfig("bundor.ctl", c.text);
    // The working directory is base_, so relative names in the configuration, such as "PKTDIR
    // pkt", resolve inside the test directory.
    RunResult run = RunBundor({"-C" + file, "PACK"}, base_);
    EXPECT_EQ(255, run.exit_code);
    EXPECT_EQ(kBanner + file + WithLineEnds(c.expected), run.out);
  }
}

TEST_F(ConfigBinaryTest, RelativeConfigFileNameIsShownAsFullPath) {
  // The unknown keyword is reported upper-cased, and the relative name given with lower-case -c is
  // shown as base_ + "/my.ctl".
  WriteConfig("my.ctl", "FOO bar\n");
  RunResult run = RunBundor({"-cmy.ctl", "UNPACK"}, base_);
  EXPECT_EQ(255, run.exit_code);
  EXPECT_EQ(kBanner + base_ +
                WithLineEnds("/my.ctl(1): unrecognized keyword \"FOO\"\n"),
            run.out);
}

TEST_F(ConfigBinaryTest, MissingConfigFile) {
  RunResult run = RunBundor({"-C" + base_ + "/none.ctl", "PACK"}, base_);
  EXPECT_EQ(255, run.exit_code);
  EXPECT_EQ(
      kBanner + base_ +
          WithLineEnds(
              "/none.ctl(0): failed to open: No such file or directory\n"),
      run.out);
}

TEST_F(ConfigBinaryTest, CompressFileErrors) {
  // A syntax error inside the compress file exits with 253 and names bad.cfg and its own line, not
  // the configuration line that loaded it.
  WriteFile(base_ + "/bad.cfg", "ARCHIVER ZIP\n  IDENT 0,504B03\n  FOO\nEND\n");
  std::string file =
      WriteConfig("bundor.ctl", "MAINADDRESS 2:5020/1\nCOMPRESSFILE bad.cfg\n");
  RunResult run = RunBundor({"-C" + file, "PACK"}, base_);
  EXPECT_EQ(253, run.exit_code);
  EXPECT_EQ(
      kBanner + base_ +
          WithLineEnds("/bad.cfg(3): syntax error: unknown keyword \"FOO\"\n"),
      run.out);

  file = WriteConfig("bundor.ctl",
                     "MAINADDRESS 2:5020/1\n\nCOMPRESSFILE gone.cfg\n");
  run = RunBundor({"-C" + file, "PACK"}, base_);
  EXPECT_EQ(255, run.exit_code);
  EXPECT_EQ(kBanner + file + "(3): failed to open " + base_ +
                WithLineEnds("/gone.cfg\n"),
            run.out);
}

// Every compress-file syntax error says, after the specified text, what is
// wrong in its line.
TEST_F(ConfigBinaryTest, CompressFileSyntaxErrorsSayWhatIsWrong) {
  const struct {
    const char* text;
    int line;
    const char* why;
  } cases[] = {
      {"; a comment\nEND\n", 2, "END without its ARCHIVER line"},
      {"IDENT 0,504B0304\n", 1, "IDENT outside an ARCHIVER ... END block"},
      {"ARCHIVER ZIP\n  IDENT 0,504B030\nEND\n", 2,
       "IDENT wants [offset,]hex byte pairs, as 0,504B0304"},
      {"ARCHIVER ZIP\n  IDENT 0,504B0304\n  ADDMANY MAYBE\nEND\n", 3,
       "ADDMANY takes YES, NO or nothing"},
      {"ARCHIVER ZIP\n  ADD zip %a %f\n  UNX BUILTIN perhaps\nEND\n", 3,
       "BUILTIN takes YES, NO or nothing"},
      {"ARCHIVER ZIP\n  EXTRCT unzip %a\nEND\n", 2,
       "unknown keyword \"EXTRCT\""},
      {"ARCHIVER ZIP\n  UNX IDENT 0,504B0304\nEND\n", 2,
       "IDENT cannot carry a build tag"},
      {"ARCHIVER ZIP\nARCHIVER ARJ\nEND\n", 2,
       "ARCHIVER inside the block of archiver ZIP: its END is missing"},
  };
  // The configuration stays the same for every case; only bad.cfg is rewritten before each run.
  const std::string file =
      WriteConfig("bundor.ctl", "MAINADDRESS 2:5020/1\nCOMPRESSFILE bad.cfg\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    WriteFile(base_ + "/bad.cfg", c.text);
    RunResult run = RunBundor({"-C" + file, "PACK"}, base_);
    EXPECT_EQ(253, run.exit_code);
    EXPECT_EQ(kBanner + base_ + "/bad.cfg(" + std::to_string(c.line) +
                  "): syntax error: " + c.why + kLineEnd,
              run.out);
  }
}

// -S replaces the file of the COMPRESSFILE line.
TEST_F(ConfigBinaryTest, CompressFileSwitchWins) {
  // Reaching the TBOX check shows that loading succeeded without bad.cfg's garbage line being
  // reported; that check's message has no file or line prefix.
  WriteFile(base_ + "/bad.cfg", "garbage\n");
  const std::string file =
      WriteConfig("bundor.ctl", Valid("COMPRESSFILE @T@/bad.cfg\nMODE TBOX\n"));
  RunResult run = RunBundor({"-C" + file, "-Scompress.cfg", "PACK"}, base_);
  EXPECT_EQ(255, run.exit_code);
  EXPECT_EQ(std::string(kBanner) +
                WithLineEnds("TBOX was not correctly defined.\n") +
                WithLineEnds("no TBOXES line names its outbound\n"),
            run.out);
}

// Without -C the program reads the file beside itself named like it with
// the extension "ctl".
TEST_F(ConfigBinaryTest, DefaultConfigFileBesideTheProgram) {
  // Copying the binary into base_/bin makes its default configuration base_/bin/bundor.ctl, the
  // program path with its extension forced to "ctl".
  ASSERT_EQ(0, Shell("mkdir -p '" + base_ + "/bin' && cp '" +
                     testing::BundorBinary() + "' '" + base_ + "/bin/bundor'"));
  WriteFile(base_ + "/bin/bundor.ctl", "\nFOO\n");
  RunResult run = testing::RunProgram({base_ + "/bin/bundor", "PACK"}, base_);
  EXPECT_EQ(255, run.exit_code);
  EXPECT_EQ(kBanner + base_ + "/bin/bundor.ctl(2): unrecognized keyword " +
                WithLineEnds("\"FOO\"\n"),
            run.out);
}

// A good configuration creates its directories and outbound root before
// the command line is checked further.
TEST_F(ConfigBinaryTest, GoodConfigurationCreatesItsDirectories) {
  const std::string file = WriteConfig(
      "bundor.ctl",
      Valid("UNPACKDIR @T@/deep/unpack\nTBOXES @T@/tboxes\nMODE TBOX\n"));
  // With no command the program prints its usage and exits with 255, but only after loading has
  // made the directories.
  RunResult run = RunBundor({"-C" + file}, base_);
  EXPECT_EQ(255, run.exit_code);  // no command: the usage
  EXPECT_NE(std::string::npos, run.out.find("syntax: bundor")) << run.out;
  // "in", "pkt" and "fido" were already made by the fixture; only "deep/unpack", whose parent is
  // missing too, and "tboxes" show that loading created directories.
  for (const char* path : {"in", "pkt", "deep/unpack", "fido", "tboxes"}) {
    EXPECT_TRUE(Exists(base_ + "/" + path)) << path;
  }
}

TEST_F(ConfigBinaryTest, ModeWithoutItsOutbound) {
  // The lower-case mode name is accepted and reported upper-cased; no LBSOROOT line gives the
  // outbound root.
  const std::string file = WriteConfig("bundor.ctl", Valid("MODE lbso\n"));
  RunResult run = RunBundor({"-C" + file, "PACK"}, base_);
  EXPECT_EQ(255, run.exit_code);
  EXPECT_EQ(std::string(kBanner) +
                WithLineEnds("LBSO was not correctly defined.\n") +
                WithLineEnds("no LBSOROOT line names its outbound\n"),
            run.out);
}

// A typo in a configured path makes a directory nobody looks in: it is made
// as ever, but each one is told, on the console and in the log, once.
TEST_F(ConfigBinaryTest, MissingConfiguredDirectoryIsMadeAndTold) {
  // A regular file named "file" makes "file/lbso" impossible to create, so LBSOROOT exercises the
  // failure message.
  WriteFile(base_ + "/file", "not a directory");
  const std::string file = WriteConfig(
      "bundor.ctl",
      "MAINADDRESS 2:5020/1\nCOMPRESSFILE @T@/compress.cfg\n"
      "INCOMINGDIR @T@/in\nPKTDIR @T@/pkt_out/\nBSOROOT @T@/fido\n"
      "LBSOROOT @T@/file/lbso\nLOGFILE @T@/bundor.log\n");
  // The message names the directory without the trailing slash written on the PKTDIR line.
  const std::string made =
      "Directory \"" + base_ + "/pkt_out\" of PKTDIR did not exist; made it";
  const std::string failed = "Directory \"" + base_ +
                             "/file/lbso\" of LBSOROOT did not exist and "
                             "cannot be made";
  RunResult run = RunBundor({"-C" + file, "PACK"}, base_);
  EXPECT_EQ(0, run.exit_code) << run.out;
  EXPECT_TRUE(Exists(base_ + "/pkt_out"));
  const std::string log = testing::ReadFile(base_ + "/bundor.log");
  for (const std::string& told : {made, failed}) {
    // "! HH:MM:SS <told>", a line of its own.
    const size_t at = run.out.find(" " + told + kLineEnd);
    ASSERT_NE(at, std::string::npos) << run.out;
    ASSERT_GE(at, 10u);
    EXPECT_EQ(run.out.substr(at - 10, 2), "! ") << run.out;
    EXPECT_EQ(run.out[at - 11], '\n') << run.out;
    EXPECT_NE(log.find(" BNDR " + told + kLineEnd), std::string::npos) << log;
  }
  // INCOMINGDIR and BSOROOT name directories the fixture made, so neither is reported.
  EXPECT_EQ(run.out.find("of INCOMINGDIR"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("of BSOROOT"), std::string::npos) << run.out;
  // Made once, it is there: the next run says nothing of it.
  run = RunBundor({"-C" + file, "PACK"}, base_);
  EXPECT_EQ(run.out.find(made), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(failed), std::string::npos) << run.out;
}

}  // namespace
}  // namespace bundor
