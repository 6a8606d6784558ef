// Delivery of extracted files where archivers restore symbolic links.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testing/test_util.h"
#include "unpack/extract_dir.h"

namespace bundor {
namespace {

using testing::ListDir;
using testing::MakeDirs;
using testing::ReadFile;
using testing::ScopedTempDir;
using testing::WriteFile;

TEST(ExtractDirPosixTest, DeliverNeverFollowsLinks) {
  ScopedTempDir dir;
  const std::string work = dir.Sub("pkt/.bundor-0.tmp");
  MakeDirs(work);
  WriteFile(dir.Sub("elsewhere/secret.pkt"), "not mail");
  ASSERT_EQ(symlink(dir.Sub("elsewhere").c_str(), (work + "/dir.pkt").c_str()),
            0);
  ASSERT_EQ(symlink(dir.Sub("elsewhere/secret.pkt").c_str(),
                    (work + "/link.pkt").c_str()),
            0);
  WriteFile(work + "/0000abcd.pkt", "mail");
  EXPECT_TRUE(DeliverExtractedFiles(work, dir.Sub("pkt/")).empty());
  EXPECT_EQ(ListDir(dir.Sub("pkt")),
            (std::vector<std::string>{".bundor-0.tmp", "0000abcd.pkt"}));
  EXPECT_EQ(ReadFile(dir.Sub("elsewhere/secret.pkt")), "not mail");
  EXPECT_EQ(ListDir(dir.Sub("elsewhere")),
            std::vector<std::string>{"secret.pkt"});
  EXPECT_TRUE(ListDir(work).empty());
}

}  // namespace
}  // namespace bundor
