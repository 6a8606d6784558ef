/*
 * Table tests for the command-line reader. They cover how words split into name and argument,
 * which of --help and --version counts, and what each pass keeps. They also check the order and
 * cap of the command list, the error for the first bad word with its near-miss suggestion, and the
 * layout of the usage text. The leak report is tested by measuring HeapUsage around real
 * allocations.
 */
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/build.h"
#include "support/platform/platform.h"

namespace bundor {
namespace {

// "-PACK" shows that a switch word is split even when it spells a command, and "-Nx" shows that
// any letter after N joins the name.
TEST(SplitArgumentTest, Table) {
  struct Case {
    const char* word;
    const char* name;
    const char* argument;
  } cases[] = {
      {"pack", "PACK", ""},
      {"Unpack", "UNPACK", ""},
      {"-Cmy.ctl", "C", "my.ctl"},
      {"/Ic:\\in", "I", "c:\\in"},
      {"-cMixed.Case", "C", "Mixed.Case"},
      {"-PACK", "P", "ACK"},
      {"-NP", "NP", ""},
      {"-npfoo", "NP", "foo"},
      {"-Nx", "NX", ""},
      {"-n", "N", ""},
      {"-", "-", ""},
      {"/", "/", ""},
      {"c", "C", ""},
      {"-Mtlbox", "M", "tlbox"},
      {"x-y", "X-Y", ""},
  };
  for (const Case& c : cases) {
    std::string name, argument;
    SplitArgument(c.word, &name, &argument);
    EXPECT_EQ(name, c.name) << c.word;
    EXPECT_EQ(argument, c.argument) << c.word;
  }
}

TEST(InfoRequestTest, FirstOfHelpAndVersionCounts) {
  const struct {
    std::vector<std::string> words;
    InfoRequest request;
  } cases[] = {
      {{}, InfoRequest::kNone},
      {{"PACK"}, InfoRequest::kNone},
      {{"--help"}, InfoRequest::kHelp},
      {{"--Version"}, InfoRequest::kVersion},
      {{"-Cx.ctl", "PACK", "--version", "--help"}, InfoRequest::kVersion},
      {{"--help", "--version"}, InfoRequest::kHelp},
      // Only the whole words: these are the switches H and -, or commands.
      {{"-help", "--helpme", "-h", "help", "version"}, InfoRequest::kNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadInfoRequest(c.words), c.request)
        << (c.words.empty() ? "(none)" : c.words.back());
  }
}

// "-Iin" and "PACK" are ignored here, and "/cb.ctl" still counts as C despite the slash and lower
// case. Being later, it replaces "a.ctl".
TEST(FirstPassTest, TakesFileSwitchesOnlyAndLastWins) {
  FirstPass pass =
      ReadFirstPass({"-Ca.ctl", "-Lx.log", "PACK", "-Iin", "/cb.ctl", "-Q"});
  ASSERT_TRUE(pass.config_file.has_value());
  EXPECT_EQ(*pass.config_file, "b.ctl");
  EXPECT_EQ(*pass.log_file, "x.log");
  EXPECT_FALSE(pass.compress_file.has_value());
}

TEST(SecondPassTest, CommandsInOrder) {
  // "-Cx" is skipped in this pass. Each command word appends its letter in word order, repeats
  // included.
  SecondPass pass = ReadSecondPass({"pack", "-Cx", "Unpack", "PACK"});
  EXPECT_EQ(pass.error, "");
  EXPECT_EQ(pass.command_list, "PUP");
  pass = ReadSecondPass({"Check", "status", "-j", "PACK", "STATUS"});
  EXPECT_EQ(pass.error, "");
  EXPECT_EQ(pass.command_list, "CSPS");
  EXPECT_TRUE(pass.json);
  EXPECT_FALSE(ReadSecondPass({"STATUS"}).json);
}

TEST(SecondPassTest, SwitchesApplyAndRepeatedOnesWin) {
  SecondPass pass = ReadSecondPass(
      {"-Ia", "-Ib", "-Uu", "-Pp", "-Mlbox", "-NPx", "-NU", "-Sfoo"});
  EXPECT_EQ(pass.error, "");
  EXPECT_EQ(*pass.incoming_dir, "b");
  EXPECT_EQ(*pass.unpack_dir, "u");
  EXPECT_EQ(*pass.pkt_dir, "p");
  EXPECT_EQ(*pass.mode, OutboundMode::kLbox);
  EXPECT_TRUE(pass.enable_all_packing);
  EXPECT_TRUE(pass.clear_no_unpack);
  EXPECT_EQ(pass.command_list, "");
}

// Only the first bad word's error is checked. "pax" has three letters and allows one edit, but it
// is two from PACK, so it gets no suggestion.
TEST(SecondPassTest, FirstBadWordWins) {
  struct Case {
    std::vector<std::string> words;
    std::string error;
  } cases[] = {
      {{"-Mfoo", "-Z"}, WithLineEnds("unrecognized mode \"FOO\"\n")},
      {{"-Z", "-Mfoo"}, WithLineEnds("unknown switch \"Z\"\n")},
      {{"pack", "fetch"}, WithLineEnds("unknown switch \"FETCH\"\n")},
      // A near miss of a command word is named on a line of its own.
      {{"pakc"}, WithLineEnds("unknown switch \"PAKC\"\ndid you mean PACK?\n")},
      {{"Unpak"},
       WithLineEnds("unknown switch \"UNPAK\"\ndid you mean UNPACK?\n")},
      {{"STAUTS"},
       WithLineEnds("unknown switch \"STAUTS\"\ndid you mean STATUS?\n")},
      {{"chek"},
       WithLineEnds("unknown switch \"CHEK\"\ndid you mean CHECK?\n")},
      {{"pax"}, WithLineEnds("unknown switch \"PAX\"\n")},
      {{"-"}, WithLineEnds("unknown switch \"-\"\n")},
      {{"/"}, WithLineEnds("unknown switch \"/\"\n")},
      {{"-n"}, WithLineEnds("unknown switch \"N\"\n")},
      {{"-Nx"}, WithLineEnds("unknown switch \"NX\"\n")},
      {{"-M"}, WithLineEnds("unrecognized mode \"\"\n")},
      {{"-Mbsox"}, WithLineEnds("unrecognized mode \"BSOX\"\n")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadSecondPass(c.words).error, c.error) << c.words[0];
  }
}

// 300 command words leave 255 letters, the cap the code sets through kMaxText.
TEST(SecondPassTest, CommandListHoldsAtMost255Letters) {
  std::vector<std::string> words(300, "pack");
  EXPECT_EQ(ReadSecondPass(words).command_list.size(), 255u);
}

// Indented lines are the 10 switches and 4 commands, hence 14. Index 17 must be a blank and index
// 18 the start of the description.
TEST(UsageTest, EveryLineBeginsWithItsTextAndDescriptionsAtColumn19) {
  std::string usage = UsageText();
  size_t start = 0;
  int checked = 0;
  while (start < usage.size()) {
    // The assertion also requires the last line to end with kLineEnd.
    size_t end = usage.find(kLineEnd, start);
    ASSERT_NE(end, std::string::npos);
    std::string line = usage.substr(start, end - start);
    if (!line.empty() && line[0] == ' ') {
      EXPECT_NE(line[18], ' ') << line;
      EXPECT_EQ(line[17], ' ') << line;
      ++checked;
    }
    start = end + std::string(kLineEnd).size();
  }
  EXPECT_EQ(checked, 14);
}

// Lets a pointer escape, so that an optimising compiler cannot drop a
// new/delete pair that the test only uses for its accounting.
char* Escape(char* pointer) {
  // Storing into and reading back from a volatile static makes the pointer observable, so the
  // allocation must be kept.
  static char* volatile sink;
  sink = pointer;
  return sink;
}

TEST(LeakReportTest, CleanRunPrintsNothing) {
  int64_t before = HeapUsage();
  // The block is freed before the second measurement, so the difference is zero.
  delete[] Escape(new char[5000]);
  EXPECT_EQ(LeakReport(before, HeapUsage()), "");
}

TEST(LeakReportTest, DeliberateLeakIsReportedWithGroupedDigits) {
  int64_t before = HeapUsage();
  // The report is taken while the block is still held, expecting HeapUsage to grow by exactly the
  // requested size. The block is freed only afterwards.
  char* leaked = Escape(new char[1234567]);
  std::string report = LeakReport(before, HeapUsage());
  delete[] leaked;
  EXPECT_EQ(report, WithLineEnds("Memory leak: 1,234,567\n"));
  // Fixed numbers check the report for a heap that shrank.
  EXPECT_EQ(LeakReport(5000, 3766), WithLineEnds("Memory leak: -1,234\n"));
}

}  // namespace
}  // namespace bundor
