/*
 * Tests archiver lookup by signature and the expansion of command templates. Each signature case
 * turns compact definitions into an ArchiverList in table order, writes the content to a temporary
 * file, opens it shared and asks FindArchiverBySignature for a match. The result is reported as
 * the archiver's name, "-" for no match, or "<open>" if the file could not be opened. The shipped
 * configuration is checked against sample headers, and expansion cases go through Expand, which
 * also checks what a refused expansion leaves behind.
 */
#include "archivers/archiver_run.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "support/build.h"
#include "support/platform/platform.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::ScopedTempDir;
using testing::WriteFile;

// One archiver definition in compact form: a name, the signature offset (negative counts from the
// end) and the signature bytes.
struct Def {
  std::string name;
  int32_t offset;
  std::string signature;
};

// Definitions keep the order of `defs`, so the table order is the order in which the lookup tries
// them; every one gets the same extract command, which plays no part in signature matching.
ArchiverList MakeArchivers(const std::vector<Def>& defs) {
  ArchiverList archivers;
  for (const Def& d : defs) {
    auto def = std::make_unique<ArchiverDef>();
    def->Name = d.name;
    def->SignatureOffset = d.offset;
    def->Signature = d.signature;
    def->ExtractCommand = "x %a %f";
    archivers.push_back(std::move(def));
  }
  return archivers;
}

// The name of the archiver recognised for a file with `content`, or "-".
std::string RecogniseContent(const ArchiverList& archivers,
                             const std::string& content) {
  ScopedTempDir dir;
  std::string path = dir.Sub("bundle.su0");
  WriteFile(path, content);
  ByteFile file;
  // "<open>" is distinct from "-", so a file that failed to open cannot pass as "no archiver".
  if (file.Open(path, ByteFile::Mode::kReadShared) != 0) return "<open>";
  const ArchiverDef* def = FindArchiverBySignature(archivers, &file);
  file.Close();
  return def == nullptr ? "-" : def->Name;
}

// Worked offsets on the nine bytes "123456789": offset -2 starts at byte 7 and reads "89", which
// matches; offset -3 starts at byte 6 and reads "78", which does not. Offset 8 with "9X" needs a
// tenth byte, so it fails and the next definition is tried.
TEST(FindArchiverBySignatureTest, Cases) {
  const std::string kNine = "123456789";
  struct Case {
    std::vector<Def> defs;
    std::string content;
    std::string expected;
  } cases[] = {
      // The first matching definition wins.
      {{{"A", 0, "AB"}, {"B", 0, "A"}}, "ABC", "A"},
      {{{"B", 0, "A"}, {"A", 0, "AB"}}, "ABC", "B"},
      {{{"A", 0, "AX"}, {"B", 0, "A"}}, "ABC", "B"},
      // Negative offsets count from the end.
      {{{"A", -4, "WXYZ"}}, "123WXYZ", "A"},
      {{{"A", -4, "WXYZ"}}, "WXYZ", "A"},
      {{{"A", -4, "WXYZ"}}, "XYZ", "-"},
      {{{"A", -1, "9"}}, kNine, "A"},
      {{{"A", -2, "89"}}, kNine, "A"},
      {{{"A", -3, "89"}}, kNine, "-"},
      // Before the first byte means the first byte.
      {{{"A", -100, "AB"}}, "AB34567890", "A"},
      {{{"A", -100, "AB"}}, "XB34567890", "-"},
      {{{"A", INT32_MIN, "12"}}, kNine, "A"},
      // A signature reaching past the end does not match; the next
      // definition is still tried.
      {{{"A", 8, "9X"}, {"B", 0, "12"}}, kNine, "B"},
      {{{"A", 7, "89"}}, kNine, "A"},
      {{{"A", 9, "9"}, {"B", 8, "9"}}, kNine, "B"},
      {{{"A", INT32_MAX, "1"}, {"B", 1, "23"}}, kNine, "B"},
      {{{"A", 0, "1"}}, "", "-"},
      {{{"A", 4, "56"}}, kNine, "A"},
      // Bytes are compared as bytes, NUL and 0xFF included.
      {{{"A", 1, std::string("\x00\xFF", 2)}},
       std::string("x\x00\xFFy", 4),
       "A"},
      {{{"A", 1, std::string("\x00\xFE", 2)}},
       std::string("x\x00\xFFy", 4),
       "-"},
      // An empty signature matches no file.
      {{{"E", 0, ""}}, kNine, "-"},
      {{{"E", 0, ""}}, "", "-"},
      {{{"E", -1, ""}}, "", "-"},
      {{{"E", 20, ""}, {"B", 0, "1"}}, kNine, "B"},
  };
  for (const Case& c : cases) {
    // The trace names the content and every definition, as in "\"123456789\" with A@-2=\"89\"", so
    // a failing row can be told apart in the loop.
    std::string trace = ::testing::PrintToString(c.content) + " with";
    for (const Def& d : c.defs) {
      trace += " " + d.name + "@" + std::to_string(d.offset) + "=" +
               ::testing::PrintToString(d.signature);
    }
    SCOPED_TRACE(trace);
    EXPECT_EQ(c.expected, RecogniseContent(MakeArchivers(c.defs), c.content));
  }
}

TEST(FindArchiverBySignatureTest, EmptyListAndClosedFile) {
  EXPECT_EQ("-", RecogniseContent(ArchiverList(), "PK\x03\x04"));
  ByteFile never_opened;
  ArchiverList archivers = MakeArchivers({{"A", 0, "1"}, {"B", -1, "1"}});
  // A file that was never opened yields no match even though both a leading and a trailing
  // signature are defined.
  EXPECT_EQ(nullptr, FindArchiverBySignature(archivers, &never_opened));
}

TEST(FindArchiverBySignatureTest, ShippedSignatures) {
  ArchiverList archivers;
  int line = 0;
  // The configuration is read from the source tree for the running build; `line` is filled by the
  // loader and not checked here.
  ASSERT_EQ(CompressFileResult::kOk,
            LoadCompressFile(BUNDOR_SOURCE_DIR "/etc/compress.cfg", ThisBuild(),
                             &archivers, &line));
  struct Case {
    std::string content;
    std::string expected;
  } cases[] = {
      {"PK\x03\x04\x0A\x00", "ZIP"},
      {"\x60\xEA\x29\x00", "ARJ"},
      {"7z\xBC\xAF\x27\x1C\x00\x04", "7Z"},
      {std::string("Rar!\x1A\x07\x00\xCF", 8), "RAR"},
      {std::string("Rar!\x1A\x07\x01\x00", 8), "RAR"},
      {"\x22\x73-lh5-", "LHA"},
      {"\x22\x73-lh0-", "LHA"},
      {"\x1A\x08"
       "0000ABCD.PKT",
       "ARC"},
      {"\x1A", "ARC"},
      // Only the signature decides, and these have none of them.
      {"PK\x05\x06", "-"},
      {"-lh5-", "-"},
      {"hello world", "-"},
      {"", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.content));
    EXPECT_EQ(c.expected, RecogniseContent(archivers, c.content));
  }
}

std::string Expand(const std::string& command_template,
                   const std::string& archive, const std::string& file_spec) {
  // Seeding "stale" makes the refused path prove that the output is cleared rather than left
  // untouched.
  std::string command = "stale";
  if (!ExpandCommandTemplate(command_template, archive, file_spec, &command)) {
    EXPECT_EQ("", command) << "a refused expansion leaves nothing";
    return "<refused>";
  }
  return command;
}

// Values of safe characters only are inserted as they are on every build.
TEST(ExpandCommandTemplateTest, Macros) {
  // %a and %A insert the archive, %f and %F insert the file spec, and %p and %P insert nothing. In
  // "%%a" the first % is kept and %a is expanded, giving "%/a". In "%%pf" the first % is kept, %p
  // is dropped and "f" remains, giving "%f".
  struct Case {
    std::string command_template;
    std::string archive;
    std::string file_spec;
    std::string expected;
  } cases[] = {
      {"zip -9 -j -q %a %f", "/out/00010002.su0", "/pkt/0000abcd.pkt",
       "zip -9 -j -q /out/00010002.su0 /pkt/0000abcd.pkt"},
      {"x %A %a %P%f", "/in/b.su0", "/in/c.pkt",
       "x /in/b.su0 /in/b.su0 /in/c.pkt"},
      {"%F%f%A", "/a", "b", "bb/a"},
      {"%p%P%p", "/a", "b", ""},
      {"lha e %a", "/a", "b", "lha e /a"},
      {"no macros at all", "/a", "b", "no macros at all"},
      // Other percent sequences stay as written.
      {"%d %% %s 100% %", "/a", "b", "%d %% %s 100% %"},
      {"%%a", "/a", "b", "%/a"},
      {"%%pf", "/a", "b", "%f"},
      {"x%", "/a", "b", "x%"},
      {"", "/a", "b", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command_template + " / " + c.archive + " / " + c.file_spec);
    EXPECT_EQ(c.expected, Expand(c.command_template, c.archive, c.file_spec));
  }
}

TEST(ExpandCommandTemplateTest, LongerThan255IsRefused) {
  const std::string kArchive = "/in/b.su0";                      // 9 characters
  // The result is 244 characters, a space and 9 for the archive, which is 254; one more "y" makes
  // 255, still accepted, and "yz" makes 256, which is refused.
  std::string command_template = std::string(244, 'x') + " %a";  // 247
  EXPECT_EQ(std::string(244, 'x') + " " + kArchive,
            Expand(command_template, kArchive, "b"));  // 254
  EXPECT_EQ(std::string(244, 'x') + "y " + kArchive,
            Expand(std::string(244, 'x') + "y %a", kArchive, "b"));  // 255
  EXPECT_EQ("<refused>",
            Expand(std::string(244, 'x') + "yz %a", kArchive, "b"));  // 256
  EXPECT_EQ(std::string(255, 'x'), Expand(std::string(255, 'x'), "/a", "b"));
  // 250 + 5 characters, with %p adding none, stays at exactly 255.
  EXPECT_EQ(
      std::string(255, 'x'),
      Expand(std::string(250, 'x') + "%p" + std::string(5, 'x'), "/a", "b"));
  // Twice the 128-character archive plus a space is 257, so the expansion is refused.
  EXPECT_EQ("<refused>", Expand("%a %a", std::string(128, 'a'), "b"));
}

}  // namespace
}  // namespace bundor
