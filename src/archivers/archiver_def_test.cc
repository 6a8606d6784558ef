/*
 * Tests the compress-file reader through ParseCompressText and LoadCompressFile, checking the
 * result code, the reported line, which definitions remain and their fields. Parse runs a text
 * against a build (kPosixBuild, whose own tag is UNX, by default), and Names and ValueOr reduce
 * the results to values that compare easily. The cases cover build-tag precedence, IDENT syntax,
 * syntax errors with their lines, the ADDMANY and BUILTIN switches, removal of incomplete blocks,
 * line ends, the cut at 255 characters, refused commands and the shipped file in every build.
 */
#include "archivers/archiver_def.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/build.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::ScopedTempDir;
using testing::WriteFile;

struct Parsed {
  CompressFileResult result = CompressFileResult::kOk;
  // Starts at -1; the parse overwrites it with the line count or the failing line.
  int line = -1;
  ArchiverList archivers;
};

Parsed Parse(const std::string& text,
             const BuildConstants& build = kPosixBuild) {
  Parsed parsed;
  parsed.result =
      ParseCompressText(text, build, &parsed.archivers, &parsed.line);
  return parsed;
}

std::vector<std::string> Names(const ArchiverList& archivers) {
  std::vector<std::string> names;
  for (const auto& def : archivers) names.push_back(def->Name);
  return names;
}

std::string ValueOr(const std::optional<std::string>& value,
                    const std::string& none = "<none>") {
  return value.has_value() ? *value : none;
}

// The example compress file with the W32, OS2 and (optionally) UNX lines.
std::string WorkedExample(const std::string& unx_line) {
  // Fourteen CRLF lines, fifteen with unx_line, which goes between the untagged ADD and EXTRACT,
  // so a tagged line can come before the untagged one. The space after "-2," is accepted only
  // because a comment follows it.
  return "; archivers for mail bundles\r\n"
         "ARCHIVER ZIP\r\n"
         "  IDENT 0,504B0304\r\n"
         "  EXTENSION ZIP\r\n"
         "  ADD zip -j %a %f\r\n" +
         unx_line +
         "  EXTRACT unzip -o %a %f\r\n"
         "  W32 EXTRACT unzip -o -qq %a %f\r\n"
         "  OS2 EXTRACT unzip2 %a %f\r\n"
         "  VIEW unzip -l %a\r\n"
         "END\r\n"
         "ARCHIVER LASTBYTE\r\n"
         "  IDENT -2, 1A ; the last but one byte\r\n"
         "  EXTRACT tool x %a\r\n"
         "END\r\n";
}

// Win32 and OS/2 replace the untagged EXTRACT with their tagged one, while DOS has no tagged line
// and keeps it. Under POSIX with the UNX line, the tagged value is set first and the later
// untagged EXTRACT is skipped because a value already exists.
TEST(CompressFileTest, WorkedExampleForEveryBuild) {
  const std::string kUnx = "  UNX EXTRACT unzip -o -j -qq %a %f\r\n";
  struct Case {
    const BuildConstants* build;
    std::string unx_line;
    std::string extract;
  } cases[] = {
      {&kWin32Build, "", "unzip -o -qq %a %f"},
      {&kOs2Build, "", "unzip2 %a %f"},
      {&kDosBuild, "", "unzip -o %a %f"},
      {&kPosixBuild, "", "unzip -o %a %f"},
      // A line tagged for this build wins even before the untagged one.
      {&kPosixBuild, kUnx, "unzip -o -j -qq %a %f"},
      {&kWin32Build, kUnx, "unzip -o -qq %a %f"},
      {&kDosBuild, kUnx, "unzip -o %a %f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.build->platform_tag) + " with [" + c.unx_line +
                 "]");
    Parsed p = Parse(WorkedExample(c.unx_line), *c.build);
    ASSERT_EQ(CompressFileResult::kOk, p.result);
    EXPECT_EQ(c.unx_line.empty() ? 14 : 15, p.line);
    ASSERT_EQ(2u, p.archivers.size());
    const ArchiverDef& zip = *p.archivers[0];
    EXPECT_EQ("ZIP", zip.Name);
    EXPECT_EQ(0, zip.SignatureOffset);
    EXPECT_EQ(std::string("\x50\x4B\x03\x04"), zip.Signature);
    EXPECT_EQ("zip -j %a %f", ValueOr(zip.AddCommand));
    EXPECT_EQ(c.extract, ValueOr(zip.ExtractCommand));
    const ArchiverDef& last = *p.archivers[1];
    EXPECT_EQ("LASTBYTE", last.Name);
    // The offset stays negative, and the text after ';' is dropped from the signature.
    EXPECT_EQ(-2, last.SignatureOffset);
    EXPECT_EQ(std::string("\x1A"), last.Signature);
    // Without ADD, the definition is still complete because it has an EXTRACT.
    EXPECT_FALSE(last.AddCommand.has_value());
    EXPECT_EQ("tool x %a", ValueOr(last.ExtractCommand));
  }
}

TEST(CompressFileTest, IdentWithSpaceAfterCommaNeedsComment) {
  Parsed p = Parse("ARCHIVER A\nIDENT -2, 1A\nEXTRACT x\nEND\n");
  EXPECT_EQ(CompressFileResult::kSyntaxError, p.result);
  EXPECT_EQ(2, p.line);
}

// An offset that is not a number, such as "1 2" or "abc", or that does not fit in 32 bits, falls
// back to 0 instead of failing the line. "$1F" gives 31 and "-$10" gives -16.
TEST(CompressFileTest, IdentValues) {
  struct Case {
    std::string value;
    int32_t offset;
    std::string signature;
  } cases[] = {
      {"0,504b0304", 0, "\x50\x4B\x03\x04"},
      {"0,504B0304", 0, "\x50\x4B\x03\x04"},
      {"60EA", 0, "\x60\xEA"},  // no comma: offset 0
      {",60EA", 0, "\x60\xEA"},
      {"2,2D6C68", 2, "-lh"},
      {"-4,AABBCCDD", -4, "\xAA\xBB\xCC\xDD"},
      {"+7,01", 7, "\x01"},
      {"   -3,01", -3, "\x01"},
      {"$1F,01", 31, "\x01"},
      {"-$10,01", -16, "\x01"},
      {"1 2,01", 0, "\x01"},          // not a number: offset 0
      {"abc,01", 0, "\x01"},          // not a number: offset 0
      {"99999999999,01", 0, "\x01"},  // beyond 32 bits: offset 0
      {"5,0A0B;comment", 5, "\x0A\x0B"},
      {"5,  0A0B  ; comment ; more", 5, "\x0A\x0B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("IDENT " + c.value);
    // EXTRACT makes the block complete, so it survives END and its fields can be checked.
    Parsed p = Parse("ARCHIVER A\nIDENT " + c.value + "\nEXTRACT x\nEND\n");
    ASSERT_EQ(CompressFileResult::kOk, p.result);
    ASSERT_EQ(1u, p.archivers.size());
    EXPECT_EQ(c.offset, p.archivers[0]->SignatureOffset);
    EXPECT_EQ(c.signature, p.archivers[0]->Signature);
  }
}

TEST(CompressFileTest, LastIdentWins) {
  // The second IDENT replaces both the offset and the signature.
  Parsed p = Parse("ARCHIVER A\nIDENT 3,0102\nIDENT -1,FF\nADD x\nEND\n");
  ASSERT_EQ(1u, p.archivers.size());
  EXPECT_EQ(-1, p.archivers[0]->SignatureOffset);
  EXPECT_EQ("\xFF", p.archivers[0]->Signature);
}

TEST(CompressFileTest, SyntaxErrorsReportTheirLine) {
  const std::string kGood = "ARCHIVER GOOD\nIDENT 0,01\nADD a\nEND\n";
  struct Case {
    std::string text;
    int line;
    size_t kept;  // definitions left in the list
  } cases[] = {
      {"ADD zip %a %f\n", 1, 0},
      {"; comment\n\nADD zip %a %f\n", 3, 0},
      {kGood + "ARCHIVER A\nARCHIVER B\n", 6, 2},
      {kGood + "END\n", 5, 1},
      {kGood + "ARCHIVER A\n  BOGUS x\nEND\n", 6, 2},
      {kGood + "ARCHIVER A\nIDENT 0,ABC\nEND\n", 6, 2},    // odd digit
      {kGood + "ARCHIVER A\nIDENT 0,AB CD\nEND\n", 6, 2},  // space
      {kGood + "ARCHIVER A\nIDENT 0,AG\nEND\n", 6, 2},     // bad pair
      {kGood + "ARCHIVER A\nIDENT 0, AB\nEND\n", 6, 2},
      {kGood + "ARCHIVER A\nIDENT 1,2,3\nEND\n", 6, 2},
      {kGood + "DOS ADD x\n", 5, 1},  // another build's tag outside a block
      {kGood + "UNX ADD x\n", 5, 1},  // own tag outside a block
      {kGood + "VIEW x\n", 5, 1},
      {kGood + "IDENT 0,01\n", 5, 1},
      {kGood + "EXTENSION ZIP\n", 5, 1},
      {kGood + "ARCHIVER A\nUNX IDENT 0,01\n", 6, 2},
      {kGood + "ARCHIVER A\nUNX EXTENSION Z\n", 6, 2},
      {kGood + "ARCHIVER A\nUNX END\n", 6, 2},
      {kGood + "ARCHIVER A\nUNX ARCHIVER B\n", 6, 2},
      {kGood + "ARCHIVER A\nUNX\n", 6, 2},
      {kGood + "ARCHIVER A\nUNX UNX ADD x\n", 6, 2},
      {kGood + "ARCHIVER A\nUNX BOGUS\n", 6, 2},
      {kGood + "ARCHIVER A\nADDX x\n", 6, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Parsed p = Parse(c.text);
    EXPECT_EQ(CompressFileResult::kSyntaxError, p.result);
    EXPECT_EQ(c.line, p.line);
    EXPECT_EQ(c.kept, p.archivers.size());
    // Whatever else remains, the definition before the error is intact.
    if (!p.archivers.empty()) {
      EXPECT_EQ("GOOD", p.archivers[0]->Name);
    }
  }
}

// Lines for another build are skipped without looking at their rest, so nonsense after them is
// harmless. "w32" is upper-cased before the tag comparison and is skipped too.
TEST(CompressFileTest, LinesForOtherBuildsAreSkippedUnread) {
  Parsed p = Parse(
      "ARCHIVER A\n"
      "  DOS IDENT nonsense ,, zz\n"
      "  W32 whatever at all\n"
      "  OS2\n"
      "  w32 ADD lower-case tag\n"
      "  IDENT 0,01\n"
      "  ADD a %a %f\n"
      "END\n");
  ASSERT_EQ(CompressFileResult::kOk, p.result) << "line " << p.line;
  ASSERT_EQ(1u, p.archivers.size());
  EXPECT_EQ("a %a %f", ValueOr(p.archivers[0]->AddCommand));
}

TEST(CompressFileTest, OwnTagIsReadWithoutRegardToCase) {
  // The upper-cased "unx" is this build's tag, so the tagged "add b" replaces the earlier untagged
  // "a".
  Parsed p = Parse("ARCHIVER A\nIDENT 0,01\nADD a\n  unx add b\nEND\n");
  ASSERT_EQ(CompressFileResult::kOk, p.result);
  EXPECT_EQ("b", ValueOr(p.archivers[0]->AddCommand));
}

// An empty untagged command leaves no value, so a later untagged line can still set one, while an
// empty tagged command removes the value. Tabs become spaces and only the ends are trimmed. VIEW
// and EXTENSION are accepted and ignored.
TEST(CompressFileTest, CommandLineRules) {
  struct Case {
    std::string lines;  // between IDENT and END
    std::string add;
    std::string extract;
  } cases[] = {
      {"ADD first\nADD second\n", "first", "<none>"},
      {"UNX ADD tagged\nADD untagged\n", "tagged", "<none>"},
      {"ADD untagged\nUNX ADD tagged\n", "tagged", "<none>"},
      {"UNX ADD one\nUNX ADD two\n", "two", "<none>"},
      {"EXTRACT first\nEXTRACT second\n", "<none>", "first"},
      {"UNX EXTRACT t\nEXTRACT u\n", "<none>", "t"},
      // An empty command gives none; a later untagged line may then set it.
      {"ADD\nADD later\n", "later", "<none>"},
      {"ADD   \nADD later\n", "later", "<none>"},
      // A tagged empty command takes the value away.
      {"ADD a\nEXTRACT e\nUNX ADD\n", "<none>", "e"},
      // Inner spaces stay; tabs become spaces; the ends are trimmed.
      {"ADD  zip   -j\t%a  %f  \n", "zip   -j %a  %f", "<none>"},
      {"\tADD\tzip %a\t\n", "zip %a", "<none>"},
      {"add lower\nExtract mixed\n", "lower", "mixed"},
      {"VIEW v\nUNX VIEW v\nEXTENSION Z\nADD a\n", "a", "<none>"},
      {"% comment\n/ comment\n; comment\n\n   \nADD a\n", "a", "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    // Each case sits inside a block that already has a signature.
    Parsed p = Parse("ARCHIVER A\nIDENT 0,01\n" + c.lines + "END\n");
    ASSERT_EQ(CompressFileResult::kOk, p.result) << "line " << p.line;
    ASSERT_EQ(1u, p.archivers.size());
    EXPECT_EQ(c.add, ValueOr(p.archivers[0]->AddCommand));
    EXPECT_EQ(c.extract, ValueOr(p.archivers[0]->ExtractCommand));
  }
}

// Replaces every "ADDMANY" of the text by `keyword`, and "addmany" by it in
// lower case.
std::string WithKeyword(std::string text, const std::string& keyword) {
  // The lower-casing by arithmetic holds only for upper-case letters, which both keywords are made
  // of.
  std::string lower = keyword;
  for (char& c : lower) c = static_cast<char>(c - 'A' + 'a');
  for (const auto& [from, to] :
       {std::pair<std::string, std::string>{"ADDMANY", keyword},
        {"addmany", lower}}) {
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  }
  return text;
}

// ADDMANY and BUILTIN are switches with the same rules.
TEST(CompressFileTest, SwitchRules) {
  // The cases are written with ADDMANY and rewritten for each keyword, and the lambda reads the
  // field that keyword sets.
  for (const std::string keyword : {"ADDMANY", "BUILTIN"}) {
    SCOPED_TRACE(keyword);
    const auto value = [&](const ArchiverDef& def) {
      return keyword == "ADDMANY" ? def.AddMany : def.Builtin;
    };
    struct Case {
      std::string lines;  // between IDENT and END
      // Holds the expected value for either keyword, despite its name.
      bool add_many;
    } cases[] = {
        {"", false},
        {"ADDMANY\n", true},
        {"ADDMANY yes\n", true},
        {"addmany  YES  \n", true},
        {"ADDMANY NO\n", false},
        {"ADDMANY NO\nADDMANY YES\n", false},
        {"ADDMANY\nADDMANY NO\n", true},
        {"ADDMANY\nUNX ADDMANY NO\n", false},
        {"UNX ADDMANY NO\nADDMANY\n", false},
        {"UNX ADDMANY\nUNX ADDMANY no\n", false},
        {"W32 ADDMANY\n", false},
        {"W32 ADDMANY maybe\n", false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.lines);
      Parsed p = Parse("ARCHIVER A\nIDENT 0,01\nADD a %a %f\n" +
                       WithKeyword(c.lines, keyword) +
                       "END\nARCHIVER B\nIDENT 0,02\nADD b\nEND\n");
      ASSERT_EQ(CompressFileResult::kOk, p.result) << "line " << p.line;
      ASSERT_EQ(2u, p.archivers.size());
      EXPECT_EQ(c.add_many, value(*p.archivers[0]));
      // Each definition starts without it.
      EXPECT_FALSE(value(*p.archivers[1]));
    }
    const std::string kBad[] = {"ADDMANY maybe\n", "ADDMANY YES NO\n",
                                "UNX ADDMANY 1\n"};
    for (const std::string& lines : kBad) {
      SCOPED_TRACE(lines);
      Parsed p = Parse("ARCHIVER A\nIDENT 0,01\nADD a\n" +
                       WithKeyword(lines, keyword) + "END\n");
      EXPECT_EQ(CompressFileResult::kSyntaxError, p.result);
      EXPECT_EQ(4, p.line);
    }
    // Outside a block it is as wrong as any other keyword there.
    Parsed outside = Parse(keyword + "\n");
    EXPECT_EQ(CompressFileResult::kSyntaxError, outside.result);
  }
}

// Each middle block parses without error but fails IsComplete at its END and is popped, while the
// complete X and Y around it stay. "IDENT 0," and a bare IDENT give an empty signature without a
// syntax error.
TEST(CompressFileTest, IncompleteDefinitionsDisappearAtEnd) {
  struct Case {
    std::string block;
  } cases[] = {
      {"ARCHIVER A\nIDENT 0,01\nVIEW v\nEND\n"},  // no command
      {"ARCHIVER A\nIDENT 0,\nADD a\nEND\n"},     // no signature bytes
      {"ARCHIVER A\nIDENT\nADD a\nEND\n"},
      {"ARCHIVER A\nIDENT 5,;comment\nADD a\nEND\n"},
      {"ARCHIVER A\nADD a\nEND\n"},                  // no IDENT
      {"ARCHIVER\nIDENT 0,01\nADD a\nEND\n"},        // no name
      {"ARCHIVER A\nIDENT 0,01\nADD\nEND\n"},        // empty command
      {"ARCHIVER A\nIDENT 0,01\nDOS ADD a\nEND\n"},  // other build only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    Parsed p = Parse("ARCHIVER X\nIDENT 0,01\nADD x\nEND\n" + c.block +
                     "ARCHIVER Y\nIDENT 0,02\nEXTRACT y\nEND\n");
    ASSERT_EQ(CompressFileResult::kOk, p.result) << "line " << p.line;
    EXPECT_EQ((std::vector<std::string>{"X", "Y"}), Names(p.archivers));
  }
}

TEST(CompressFileTest, BlockOpenAtEndOfFileStays) {
  // No END means IsComplete is never checked, so the incomplete OPEN stays, and the line count is
  // 5.
  Parsed p = Parse("ARCHIVER A\nIDENT 0,01\nADD a\nEND\nARCHIVER OPEN\n");
  ASSERT_EQ(CompressFileResult::kOk, p.result);
  EXPECT_EQ(5, p.line);
  ASSERT_EQ((std::vector<std::string>{"A", "OPEN"}), Names(p.archivers));
  EXPECT_TRUE(p.archivers[1]->Signature.empty());
  EXPECT_FALSE(IsComplete(*p.archivers[1]));

  // The next file starts outside a block and appends.
  int line = 0;
  EXPECT_EQ(CompressFileResult::kOk,
            ParseCompressText("ARCHIVER B\nIDENT 0,01\nADD b\nEND\n",
                              kPosixBuild, &p.archivers, &line));
  EXPECT_EQ((std::vector<std::string>{"A", "OPEN", "B"}), Names(p.archivers));
}

TEST(CompressFileTest, NameIsSecondWordWithCaseKept) {
  // The name is the second word, with its case kept and tabs counted as spaces; extra words on the
  // ARCHIVER and END lines are ignored.
  Parsed p = Parse(
      "archiver Zip extra words\nIDENT 0,01\nADD a\nend trailing words\n"
      "ARCHIVER\tZIP\nIDENT 0,02\nADD b\nEND\n"
      "ARCHIVER Zip\nIDENT 0,03\nADD c\nEND\n");
  ASSERT_EQ(CompressFileResult::kOk, p.result);
  ASSERT_EQ((std::vector<std::string>{"Zip", "ZIP", "Zip"}),
            Names(p.archivers));
  // Names compare exactly, and the first of two equal names is found; an empty name finds nothing
  // because no remaining definition has one.
  const ArchiverDef* zip = FindArchiverByName(p.archivers, "Zip");
  ASSERT_NE(nullptr, zip);
  EXPECT_EQ("a", ValueOr(zip->AddCommand));  // the first of a name wins
  const ArchiverDef* upper = FindArchiverByName(p.archivers, "ZIP");
  ASSERT_NE(nullptr, upper);
  EXPECT_EQ("b", ValueOr(upper->AddCommand));
  EXPECT_EQ(nullptr, FindArchiverByName(p.archivers, "zIP"));
  EXPECT_EQ(nullptr, FindArchiverByName(p.archivers, "Zi"));
  EXPECT_EQ(nullptr, FindArchiverByName(p.archivers, ""));
}

// CRLF, a lone CR, a lone LF and a missing final line end all end a line. In the fourth text, the
// empty line and the empty "\r\n" and "\r" lines all count, which gives 7.
TEST(CompressFileTest, LineEndsAndEndOfFile) {
  struct Case {
    std::string text;
    int lines;
  } cases[] = {
      {"ARCHIVER A\r\nIDENT 0,01\r\nADD a\r\nEND\r\n", 4},
      {"ARCHIVER A\rIDENT 0,01\rADD a\rEND\r", 4},
      {"ARCHIVER A\nIDENT 0,01\nADD a\nEND", 4},
      {"ARCHIVER A\n\nIDENT 0,01\n\r\n\rADD a\nEND\n", 7},
      // Ctrl-Z ends the file: the rest is never read.
      {"ARCHIVER A\nIDENT 0,01\nADD a\nEND\n\x1A"
       "BOGUS\n",
       4},
      {"ARCHIVER A\nIDENT 0,01\nADD a\nEND\x1A\nBOGUS\n", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    Parsed p = Parse(c.text);
    ASSERT_EQ(CompressFileResult::kOk, p.result) << "line " << p.line;
    EXPECT_EQ(c.lines, p.line);
    ASSERT_EQ(1u, p.archivers.size());
    EXPECT_EQ("a", ValueOr(p.archivers[0]->AddCommand));
  }
}

// Only the first 255 characters of a line are read: "ADD " plus 300 x is cut to 255, leaving 251
// x, while "EXTRACT " plus 247 e is exactly 255 and stays whole.
TEST(CompressFileTest, CharactersBeyond255AreIgnored) {
  std::string long_command(300, 'x');
  Parsed p = Parse("ARCHIVER A\nIDENT 0,01\nADD " + long_command +
                   "\nEXTRACT " + std::string(247, 'e') + "\nEND\n");
  ASSERT_EQ(CompressFileResult::kOk, p.result);
  ASSERT_EQ(1u, p.archivers.size());
  EXPECT_EQ(std::string(251, 'x'), ValueOr(p.archivers[0]->AddCommand));
  EXPECT_EQ(std::string(247, 'e'), ValueOr(p.archivers[0]->ExtractCommand));

  // What lies beyond the 255th character cannot make a line wrong.
  std::string hex;
  for (int i = 0; i < 123; ++i) hex += "ab";
  // "IDENT 00," is 9 characters and 246 hex digits bring the line to 255, so "ZZ" is cut off and
  // 123 bytes remain.
  p = Parse("ARCHIVER A\nIDENT 00," + hex + "ZZ\nADD a\nEND\n");
  ASSERT_EQ(CompressFileResult::kOk, p.result) << "line " << p.line;
  ASSERT_EQ(1u, p.archivers.size());
  EXPECT_EQ(std::string(123, '\xAB'), p.archivers[0]->Signature);
}

TEST(CompressFileTest, IsComplete) {
  ArchiverDef def;
  def.Name = "A";
  // The signature's length counts, not its value: one byte is enough.
  def.Signature = std::string(1, '\0');
  def.ExtractCommand = "x";
  EXPECT_TRUE(IsComplete(def));
  def.ExtractCommand.reset();
  EXPECT_FALSE(IsComplete(def));
  def.AddCommand = "a";
  EXPECT_TRUE(IsComplete(def));
  def.Signature.clear();
  EXPECT_FALSE(IsComplete(def));
  def.Signature = "\x01";
  def.Name.clear();
  EXPECT_FALSE(IsComplete(def));
}

// The WorkedExample lines end in CRLF, while the UNX line here ends in a bare LF, and the count is
// still 15.
TEST(LoadCompressFileTest, ReadsAFileAndAppends) {
  ScopedTempDir dir;
  std::string path = dir.Sub("compress.cfg");
  WriteFile(path, WorkedExample("  UNX EXTRACT unx %a %f\n"));
  ArchiverList archivers;
  int line = 0;
  ASSERT_EQ(CompressFileResult::kOk,
            LoadCompressFile(path, kPosixBuild, &archivers, &line));
  EXPECT_EQ(15, line);
  ASSERT_EQ(2u, archivers.size());
  EXPECT_EQ("unx %a %f", ValueOr(archivers[0]->ExtractCommand));
  // Read twice, every definition is there twice and the first one wins.
  ASSERT_EQ(CompressFileResult::kOk,
            LoadCompressFile(path, kPosixBuild, &archivers, &line));
  EXPECT_EQ((std::vector<std::string>{"ZIP", "LASTBYTE", "ZIP", "LASTBYTE"}),
            Names(archivers));
  EXPECT_EQ(archivers[0].get(), FindArchiverByName(archivers, "ZIP"));
}

TEST(LoadCompressFileTest, SyntaxErrorInAFile) {
  ScopedTempDir dir;
  std::string path = dir.Sub("compress.cfg");
  WriteFile(path, "ARCHIVER A\nIDENT 0,01\nADD a\nEND\n\nEND\n");
  ArchiverList archivers;
  int line = 0;
  EXPECT_EQ(CompressFileResult::kSyntaxError,
            LoadCompressFile(path, kPosixBuild, &archivers, &line));
  EXPECT_EQ(6, line);
  EXPECT_EQ(1u, archivers.size());
}

// A command in which a file name could escape its quoting is refused at its
// line, with the archiver's name; a line for another build is not read,
// and a second untagged line is ignored unread, as ever.
TEST(CompressFileTest, UnsafeCommandsAreRefusedAtTheirLine) {
  // A command that passes yields kOk with an empty problem. Whether a caret matters depends on the
  // build's command syntax, so "^%a" passes under POSIX. A W32 line is never read under POSIX, and
  // a second untagged ADD is skipped before it is checked.
  const struct {
    const char* text;
    const BuildConstants* build;
    CompressFileResult result;
    int line;
    const char* problem;
  } cases[] = {
      {"ARCHIVER Z\nIDENT 0,01\nEXTRACT x \\%a\nEND\n", &kPosixBuild,
       CompressFileResult::kUnsafeCommand, 3,
       "archiver Z: EXTRACT command refused, file names cannot be quoted "
       "safely (a macro right after a backslash)"},
      {"ARCHIVER Z\nIDENT 0,01\nUNX ADD x $(y %f)\nEND\n", &kPosixBuild,
       CompressFileResult::kUnsafeCommand, 3,
       "archiver Z: ADD command refused, file names cannot be quoted safely "
       "(a macro in a command with a command substitution)"},
      {"ARCHIVER Z\nIDENT 0,01\nADD x ^%a\nEND\n", &kWin32Build,
       CompressFileResult::kUnsafeCommand, 3,
       "archiver Z: ADD command refused, file names cannot be quoted safely "
       "(a macro right after a ^)"},
      {"ARCHIVER Z\nIDENT 0,01\nADD x ^%a\nEND\n", &kPosixBuild,
       CompressFileResult::kOk, 4, ""},
      {"ARCHIVER Z\nIDENT 0,01\nW32 ADD x \\%a\nEND\n", &kPosixBuild,
       CompressFileResult::kOk, 4, ""},
      {"ARCHIVER Z\nIDENT 0,01\nADD x %a\nADD x \\%a\nEND\n", &kPosixBuild,
       CompressFileResult::kOk, 5, ""},
  };
  for (const auto& c : cases) {
    ArchiverList archivers;
    int line = 0;
    std::string problem;
    EXPECT_EQ(c.result,
              ParseCompressText(c.text, *c.build, &archivers, &line, &problem))
        << c.text;
    EXPECT_EQ(c.line, line) << c.text;
    EXPECT_EQ(c.problem, problem) << c.text;
  }
}

TEST(LoadCompressFileTest, LongLineInAFileIsCut) {
  ScopedTempDir dir;
  std::string path = dir.Sub("compress.cfg");
  // The file reader cuts at 255 characters just as the text splitter does: "ADD " plus 400 x
  // leaves 251 x.
  WriteFile(path,
            "ARCHIVER A\nIDENT 0,01\nADD " + std::string(400, 'x') + "\nEND\n");
  ArchiverList archivers;
  int line = 0;
  ASSERT_EQ(CompressFileResult::kOk,
            LoadCompressFile(path, kPosixBuild, &archivers, &line));
  EXPECT_EQ(4, line);
  ASSERT_EQ(1u, archivers.size());
  EXPECT_EQ(std::string(251, 'x'), ValueOr(archivers[0]->AddCommand));
}

TEST(LoadCompressFileTest, OpenFailureAddsNothing) {
  ScopedTempDir dir;
  ArchiverList archivers;
  // A value of -1 makes any write visible: LoadCompressFile sets 0 before it tries to open the
  // file.
  int line = -1;
  EXPECT_EQ(
      CompressFileResult::kOpenFailed,
      LoadCompressFile(dir.Sub("missing.cfg"), kPosixBuild, &archivers, &line));
  EXPECT_TRUE(archivers.empty());
}

// Every build must load the shipped file without error into the same six archivers in order, each
// complete and with an EXTRACT command.
TEST(LoadCompressFileTest, ShippedFileLoadsInEveryBuild) {
  const BuildConstants* builds[] = {&kPosixBuild, &kWin32Build, &kOs2Build,
                                    &kDosBuild};
  for (const BuildConstants* build : builds) {
    SCOPED_TRACE(build->platform_tag);
    ArchiverList archivers;
    int line = 0;
    ASSERT_EQ(CompressFileResult::kOk,
              LoadCompressFile(BUNDOR_SOURCE_DIR "/etc/compress.cfg", *build,
                               &archivers, &line))
        << "line " << line;
    EXPECT_EQ(
        (std::vector<std::string>{"ZIP", "ARJ", "7Z", "RAR", "LHA", "ARC"}),
        Names(archivers));
    for (const auto& def : archivers) {
      EXPECT_TRUE(IsComplete(*def)) << def->Name;
      EXPECT_TRUE(def->ExtractCommand.has_value()) << def->Name;
    }
  }
}

}  // namespace
}  // namespace bundor
