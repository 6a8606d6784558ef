// Delivery of extracted files where archivers restore symbolic links.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/file_tree.h"
#include "testing/test_util.h"
#include "unpack/extract_dir.h"

namespace bundor {
namespace {

using testing::ListDir;
using testing::MakeDirs;
using testing::ReadFile;
using testing::ScopedTempDir;
using testing::WriteFile;

TEST(ExtractDirPosixTest, GatherNeverFollowsLinks) {
  ScopedTempDir dir;
  const std::string work = dir.Sub("pkt/.work");
  const std::string from = work + "/x";
  MakeDirs(from);
  WriteFile(dir.Sub("elsewhere/secret.pkt"), "not mail");
  ASSERT_EQ(symlink(dir.Sub("elsewhere").c_str(), (from + "/dir.pkt").c_str()),
            0);
  ASSERT_EQ(symlink(dir.Sub("elsewhere").c_str(), (from + "/dir").c_str()), 0);
  ASSERT_EQ(symlink(dir.Sub("elsewhere/secret.pkt").c_str(),
                    (from + "/link.pkt").c_str()),
            0);
  ASSERT_EQ(mkfifo((from + "/fifo.pkt").c_str(), 0600), 0);
  WriteFile(from + "/0000abcd.pkt", "mail");
  std::string failed;
  ASSERT_TRUE(GatherPackets(from, work, &failed)) << failed;
  EXPECT_EQ(ListDir(work), (std::vector<std::string>{"0000abcd.pkt", "x"}));
  EXPECT_TRUE(RemoveTree(from));
  EXPECT_EQ(ReadFile(dir.Sub("elsewhere/secret.pkt")), "not mail");
  EXPECT_EQ(ListDir(dir.Sub("elsewhere")),
            std::vector<std::string>{"secret.pkt"});
}

// An archive may ask for directories without permissions; the run that
// made them can still gather from them and remove them.
TEST(ExtractDirPosixTest, DirectoriesWithoutPermissionsAreOpened) {
  ScopedTempDir dir;
  const std::string from = dir.Sub("work/x");
  WriteFile(from + "/locked/0000abcd.pkt", "mail");
  WriteFile(from + "/locked/inner/junk", "junk");
  ASSERT_EQ(chmod((from + "/locked/inner").c_str(), 0), 0);
  ASSERT_EQ(chmod((from + "/locked").c_str(), 0), 0);
  std::string failed;
  ASSERT_TRUE(GatherPackets(from, dir.Sub("work"), &failed)) << failed;
  EXPECT_EQ(ReadFile(dir.Sub("work/0000abcd.pkt")), "mail");
  EXPECT_TRUE(RemoveTree(from));
  EXPECT_EQ(ListDir(dir.Sub("work")), std::vector<std::string>{"0000abcd.pkt"});
}

// The archiver may leave its directory as something else than a plain
// directory; emptying it for the next bundle never reaches through it, and
// leaves a plain, empty directory to extract into.
TEST(ExtractDirPosixTest, ClearNeverReachesThroughWhatTheArchiverLeft) {
  const struct {
    const char* name;
    const char* make;  // what becomes of "x", in the work directory
  } kCases[] = {
      {"files and locked directories",
       "mkdir -p x/a/b && touch x/a/b/1.pkt "
       "x/2.pkt && chmod 0 x/a/b x/a"},
      {"a link to a directory", "rmdir x && ln -s ../../elsewhere x"},
      {"a link to a file", "rmdir x && ln -s ../../elsewhere/secret.pkt x"},
      {"a file", "rmdir x && echo junk >x"},
      {"a locked directory", "touch x/1.pkt && chmod 0 x"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    WriteFile(dir.Sub("elsewhere/secret.pkt"), "not mail");
    MakeDirs(dir.Sub("pkt"));
    ExtractionDir work(dir.Sub("pkt/"));
    ASSERT_EQ(work.Claim(), 0);
    ASSERT_EQ(testing::Shell("cd '" + work.Path() + "' && " + c.make), 0);
    ASSERT_TRUE(work.Clear());
    struct stat st;
    ASSERT_EQ(lstat(work.ArchiverDir().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(ListDir(work.ArchiverDir()), std::vector<std::string>{});
    EXPECT_EQ(ReadFile(dir.Sub("elsewhere/secret.pkt")), "not mail");
  }
}

}  // namespace
}  // namespace bundor
