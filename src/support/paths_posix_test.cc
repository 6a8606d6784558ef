// The path operations of the POSIX build: "/" and no drive letters.
#include <gtest/gtest.h>

#include "support/build.h"
#include "support/paths.h"

namespace bundor {
namespace {

TEST(PathsTest, ThisBuildIsPosix) {
  EXPECT_EQ(&ThisBuild(), &kPosixBuild);
  EXPECT_EQ(StripBackslash("/"), "/");
  EXPECT_EQ(StripBackslash("/a/"), "/a");
  EXPECT_EQ(ExtractDirectory("/a/b/c.su0"), "/a/b");
  EXPECT_EQ(ExtractFileName("/a/b/c.su0"), "c.su0");
  EXPECT_EQ(AddBackslash("/in"), "/in/");
  EXPECT_TRUE(IsRootPath("/"));
  EXPECT_EQ(ForceExtension("/in/b.su0", "bad"), "/in/b.bad");
  EXPECT_EQ(ExtractExtension("/in/b.su0"), "su0");
  EXPECT_TRUE(HasExtension("/in/b.su0"));
}

}  // namespace
}  // namespace bundor
