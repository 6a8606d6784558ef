#include "unpack/extract_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::Exists;
using testing::ListDir;
using testing::MakeDirs;
using testing::ReadFile;
using testing::ScopedTempDir;
using testing::WriteFile;

// These tests do real disk accesses in a fresh directory.
class ExtractDirTest : public ::testing::Test {
 protected:
  std::string Sub(const std::string& name) const { return dir_.Sub(name); }

  ScopedTempDir dir_;
};

TEST_F(ExtractDirTest, NextFreeKeepingExtension) {
  struct Case {
    const char* name;
    std::vector<std::string> existing;
    std::string start;
    bool ok;
    std::string result;
  } cases[] = {
      {"free name unchanged", {}, "0000abcd.pkt", true, "0000abcd.pkt"},
      {"last character before the dot",
       {"0000abcd.pkt"},
       "0000abcd.pkt",
       true,
       "0000abce.pkt"},
      {"several taken",
       {"0000abcd.pkt", "0000abce.pkt", "0000abcf.pkt"},
       "0000abcd.pkt",
       true,
       "0000abcg.pkt"},
      {"digits run into letters",
       {"0000abc9.pkt"},
       "0000abc9.pkt",
       true,
       "0000abca.pkt"},
      {"carry to the left",
       {"0000abcz.pkt"},
       "0000abcz.pkt",
       true,
       "0000abdz.pkt"},
      {"taken in another case",
       {"0000ABCD.PKT"},
       "0000abcd.pkt",
       true,
       "0000abce.pkt"},
      {"upper case continues in lower case",
       {"0000ABCD.PKT"},
       "0000ABCD.PKT",
       true,
       "0000ABCe.PKT"},
      {"only the last dot ends the name",
       {"a.b.pkt"},
       "a.b.pkt",
       true,
       "a.c.pkt"},
      {"no extension", {"readme"}, "readme", true, "readmf"},
      {"nothing before the extension", {".pkt"}, ".pkt", false, ""},
      {"one position used up", {"x.pkt", "y.pkt", "z.pkt"}, "x.pkt", false, ""},
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    for (const std::string& name : c.existing) WriteFile(dir.Sub(name), "x");
    std::string path = dir.Sub(c.start);
    EXPECT_EQ(NextFreeKeepingExtension(&path), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(path, dir.Sub(c.result)) << c.name;
    }
  }
}

TEST_F(ExtractDirTest, NextFreeKeepingExtensionStaysInTheFileName) {
  // The dot of a directory is no extension of the file.
  WriteFile(Sub("mail.dir/file"), "x");
  std::string path = Sub("mail.dir/file");
  ASSERT_TRUE(NextFreeKeepingExtension(&path));
  EXPECT_EQ(path, Sub("mail.dir/filf"));
  // A directory takes a name as a file does.
  MakeDirs(Sub("0000abcd.pkt"));
  path = Sub("0000abcd.pkt");
  ASSERT_TRUE(NextFreeKeepingExtension(&path));
  EXPECT_EQ(path, Sub("0000abce.pkt"));
}

TEST_F(ExtractDirTest, CreateExtractionDirClaimsAFreshHiddenDirectory) {
  std::string unpack = Sub("pkt/");
  MakeDirs(Sub("pkt"));
  // A leftover of another run, and a file of that name, are never reused.
  MakeDirs(Sub("pkt/.bundor-0.tmp"));
  WriteFile(Sub("pkt/.bundor-0.tmp/0000abcd.pkt"), "old");
  WriteFile(Sub("pkt/.bundor-1.tmp"), "file");
  std::string first, second;
  ASSERT_TRUE(CreateExtractionDir(unpack, &first));
  ASSERT_TRUE(CreateExtractionDir(unpack, &second));
  EXPECT_EQ(first, Sub("pkt/.bundor-2.tmp"));
  EXPECT_EQ(second, Sub("pkt/.bundor-3.tmp"));
  EXPECT_TRUE(ListDir(first).empty());
  EXPECT_EQ(ReadFile(Sub("pkt/.bundor-0.tmp/0000abcd.pkt")), "old");
}

TEST_F(ExtractDirTest, CreateExtractionDirFailsWithoutUnpackDir) {
  std::string directory;
  EXPECT_FALSE(CreateExtractionDir(Sub("none/"), &directory));
  EXPECT_FALSE(Exists(Sub("none")));
}

TEST_F(ExtractDirTest, ExtractionDirIsKeptWhileEmptyAndRemovedAtTheEnd) {
  MakeDirs(Sub("pkt"));
  const std::string unpack = Sub("pkt/");
  {
    ExtractionDir work(unpack);
    const std::string first = work.Path();
    EXPECT_EQ(first, Sub("pkt/.bundor-0.tmp"));
    EXPECT_EQ(work.Path(), first);
    // Something that could not be delivered: the directory is left with
    // it, and the next bundle gets another one.
    WriteFile(first + "/stranded.pkt", "mail");
    work.Release();
    EXPECT_EQ(work.Path(), Sub("pkt/.bundor-1.tmp"));
    // Removed from under the run: released, and a new one is claimed.
    ASSERT_TRUE(Exists(Sub("pkt/.bundor-1.tmp")));
    std::filesystem::remove_all(Sub("pkt/.bundor-1.tmp"));
    work.Release();
    EXPECT_EQ(work.Path(), Sub("pkt/.bundor-1.tmp"));
  }
  EXPECT_EQ(ListDir(Sub("pkt")), std::vector<std::string>{".bundor-0.tmp"});
  EXPECT_EQ(ReadFile(Sub("pkt/.bundor-0.tmp/stranded.pkt")), "mail");
}

TEST_F(ExtractDirTest, ExtractionDirWithoutUnpackDirIsEmpty) {
  ExtractionDir work(Sub("none/"));
  EXPECT_EQ(work.Path(), "");
  EXPECT_FALSE(Exists(Sub("none")));
}

TEST_F(ExtractDirTest, MoveIntoDirectoryNeverReplaces) {
  WriteFile(Sub("work/0000abcd.pkt"), "new");
  WriteFile(Sub("pkt/0000abcd.pkt"), "old");
  WriteFile(Sub("pkt/0000abce.pkt"), "older");
  std::string moved_to;
  ASSERT_TRUE(MoveIntoDirectory(Sub("work/0000abcd.pkt"), "0000abcd.pkt",
                                Sub("pkt/"), &moved_to));
  EXPECT_EQ(moved_to, Sub("pkt/0000abcf.pkt"));
  EXPECT_EQ(ReadFile(Sub("pkt/0000abcd.pkt")), "old");
  EXPECT_EQ(ReadFile(Sub("pkt/0000abce.pkt")), "older");
  EXPECT_EQ(ReadFile(Sub("pkt/0000abcf.pkt")), "new");
  EXPECT_FALSE(Exists(Sub("work/0000abcd.pkt")));
}

TEST_F(ExtractDirTest, MoveIntoDirectoryDropsACopyOfAPacketThatIsThere) {
  struct Case {
    const char* name;
    std::string moving;    // the bytes of work/0000abcd.pkt
    std::string moved_to;  // the name it lies under afterwards
    std::vector<std::string> listing;
  } cases[] = {
      {"same bytes under its own name",
       "A",
       "0000abcd.pkt",
       {"0000abcd.pkt", "0000abce.pkt"}},
      {"same bytes under an advanced name",
       "B",
       "0000abce.pkt",
       {"0000abcd.pkt", "0000abce.pkt"}},
      {"other bytes",
       "C",
       "0000abcf.pkt",
       {"0000abcd.pkt", "0000abce.pkt", "0000abcf.pkt"}},
      {"a longer file",
       "AA",
       "0000abcf.pkt",
       {"0000abcd.pkt", "0000abce.pkt", "0000abcf.pkt"}},
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    WriteFile(dir.Sub("pkt/0000abcd.pkt"), "A");
    WriteFile(dir.Sub("pkt/0000abce.pkt"), "B");
    WriteFile(dir.Sub("work/0000abcd.pkt"), c.moving);
    std::string moved_to;
    ASSERT_TRUE(MoveIntoDirectory(dir.Sub("work/0000abcd.pkt"), "0000abcd.pkt",
                                  dir.Sub("pkt/"), &moved_to))
        << c.name;
    EXPECT_EQ(moved_to, dir.Sub("pkt/" + c.moved_to)) << c.name;
    EXPECT_EQ(ReadFile(moved_to), c.moving) << c.name;
    EXPECT_EQ(ListDir(dir.Sub("pkt")), c.listing) << c.name;
    EXPECT_EQ(ReadFile(dir.Sub("pkt/0000abcd.pkt")), "A") << c.name;
    EXPECT_TRUE(ListDir(dir.Sub("work")).empty()) << c.name;
  }
}

TEST_F(ExtractDirTest, MoveIntoDirectoryUsesTheClockWhenNamesRunOut) {
  WriteFile(Sub("work/z.pkt"), "new");
  WriteFile(Sub("pkt/z.pkt"), "old");
  std::string moved_to;
  ASSERT_TRUE(
      MoveIntoDirectory(Sub("work/z.pkt"), "z.pkt", Sub("pkt/"), &moved_to));
  std::string name = moved_to.substr(Sub("pkt/").size());
  EXPECT_EQ(name.size(), 12u) << name;
  EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), 8u) << name;
  EXPECT_EQ(name.substr(8), ".pkt");
  EXPECT_EQ(ReadFile(moved_to), "new");
  EXPECT_EQ(ReadFile(Sub("pkt/z.pkt")), "old");
}

TEST_F(ExtractDirTest, DeliverMovesEveryFileAndEmptiesTheTree) {
  const std::string work = Sub("pkt/.bundor-0.tmp");
  WriteFile(Sub("pkt/.bundor-0.tmp/0000abcd.pkt"), "new");
  WriteFile(Sub("pkt/.bundor-0.tmp/sub/0000beef.pkt"), "nested");
  WriteFile(Sub("pkt/.bundor-0.tmp/sub/deeper/0000cafe.pkt"), "deeper");
  MakeDirs(Sub("pkt/.bundor-0.tmp/empty"));
  WriteFile(Sub("pkt/0000abcd.pkt"), "old");
  std::vector<std::string> failed = DeliverExtractedFiles(work, Sub("pkt/"));
  EXPECT_TRUE(failed.empty());
  // The directory stays, empty, for the next bundle.
  EXPECT_TRUE(Exists(work));
  EXPECT_TRUE(ListDir(work).empty());
  EXPECT_EQ(
      ListDir(Sub("pkt")),
      (std::vector<std::string>{".bundor-0.tmp", "0000abcd.pkt", "0000abce.pkt",
                                "0000beef.pkt", "0000cafe.pkt"}));
  EXPECT_EQ(ReadFile(Sub("pkt/0000abcd.pkt")), "old");
  EXPECT_EQ(ReadFile(Sub("pkt/0000abce.pkt")), "new");
  EXPECT_EQ(ReadFile(Sub("pkt/0000beef.pkt")), "nested");
  EXPECT_EQ(ReadFile(Sub("pkt/0000cafe.pkt")), "deeper");
}

TEST_F(ExtractDirTest, DeliverKeepsWhatCannotBeMoved) {
  const std::string work = Sub("pkt/.bundor-0.tmp");
  WriteFile(Sub("pkt/.bundor-0.tmp/0000abcd.pkt"), "mail");
  WriteFile(Sub("pkt/.bundor-0.tmp/sub/0000beef.pkt"), "nested");
  std::vector<std::string> failed = DeliverExtractedFiles(work, Sub("none/"));
  std::sort(failed.begin(), failed.end());
  EXPECT_EQ(failed, (std::vector<std::string>{
                        Sub("pkt/.bundor-0.tmp/0000abcd.pkt"),
                        Sub("pkt/.bundor-0.tmp/sub/0000beef.pkt")}));
  EXPECT_EQ(ReadFile(Sub("pkt/.bundor-0.tmp/0000abcd.pkt")), "mail");
  EXPECT_EQ(ReadFile(Sub("pkt/.bundor-0.tmp/sub/0000beef.pkt")), "nested");
}

}  // namespace
}  // namespace bundor
