// Names of flow files on file systems that keep the letter case.
#include <gtest/gtest.h>

#include <string>

#include "outbound/flow_file.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::ScopedTempDir;
using testing::WriteFile;

TEST(ExistingNameTest, TheDirectoryIsNamedAsOnDiskToo) {
  ScopedTempDir temp;
  WriteFile(temp.Sub("OUT/139C0001.FLO"), "");
  EXPECT_EQ(temp.Sub("OUT/139C0001.FLO"),
            ExistingName(temp.Sub("out/139c0001.flo")));
  // A missing file keeps its name as given, in the directory on disk.
  EXPECT_EQ(temp.Sub("OUT/139c0001.clo"),
            ExistingName(temp.Sub("out/139c0001.clo")));
  EXPECT_EQ(temp.Sub("none/139c0001.clo"),
            ExistingName(temp.Sub("none/139c0001.clo")));
}

}  // namespace
}  // namespace bundor
