/*
 * Runs each path operation under the rules of named builds by calling the BuildConstants
 * overloads, so the rules of every build are checked on whatever host runs the tests. Each table
 * row pairs a build with an input and an expected result, and Describe labels a failure with the
 * build's platform_tag and the bracketed path. The cases cover roots, separators of the other
 * build, drive colons, length cut-offs and the positions reported by HasExtension.
 */
#include "support/paths.h"

#include <gtest/gtest.h>

#include <string>

#include "support/build.h"

namespace bundor {
namespace {

// One path operation under the rules of one build.
struct PathCase {
  const BuildConstants* build;
  std::string path;
  std::string expected;
};

std::string Describe(const PathCase& c) {
  return std::string(c.build->platform_tag) + " [" + c.path + "]";
}

// Checks that must hold for every build with drive letters loop over this list.
const BuildConstants* const kDriveBuilds[] = {&kWin32Build, &kDosBuild,
                                              &kOs2Build};

TEST(PathsTest, IsRootPath) {
  EXPECT_TRUE(IsRootPath(kPosixBuild, "/"));
  // On POSIX only the exact text "/" is a root, so "//" and "C:/" are not.
  EXPECT_FALSE(IsRootPath(kPosixBuild, "//"));
  EXPECT_FALSE(IsRootPath(kPosixBuild, "/a"));
  EXPECT_FALSE(IsRootPath(kPosixBuild, "a/"));
  EXPECT_FALSE(IsRootPath(kPosixBuild, "C:/"));
  EXPECT_FALSE(IsRootPath(kPosixBuild, ""));
  for (const BuildConstants* build : kDriveBuilds) {
    EXPECT_TRUE(IsRootPath(*build, "C:\\")) << build->platform_tag;
    // On drive builds any path of three characters or fewer counts as a root, so "\\" alone does;
    // "C:\\A" has four characters and does not.
    EXPECT_TRUE(IsRootPath(*build, "\\")) << build->platform_tag;
    EXPECT_FALSE(IsRootPath(*build, "C:\\A")) << build->platform_tag;
  }
}

TEST(PathsTest, AddBackslash) {
  const PathCase cases[] = {
      {&kWin32Build, "", ""},
      {&kWin32Build, "C:", "C:\\"},
      {&kWin32Build, "C:\\", "C:\\"},
      {&kWin32Build, "C:\\MAIL", "C:\\MAIL\\"},
      {&kWin32Build, "C:/MAIL", "C:/MAIL\\"},
      {&kDosBuild, "C:", "C:\\"},
      {&kPosixBuild, "", ""},
      {&kPosixBuild, "/", "/"},
      {&kPosixBuild, "/var/in", "/var/in/"},
      {&kPosixBuild, "/var/in/", "/var/in/"},
      {&kPosixBuild, "a\\", "a\\/"},
      {&kPosixBuild, std::string(255, 'a'), std::string(255, 'a')},
      {&kPosixBuild, std::string(254, 'a'), std::string(254, 'a') + "/"},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(AddBackslash(*c.build, c.path), c.expected) << Describe(c);
  }
}

TEST(PathsTest, StripBackslash) {
  const PathCase cases[] = {
      {&kWin32Build, "C:\\MAIL\\", "C:\\MAIL"},
      {&kWin32Build, "C:\\MAIL", "C:\\MAIL"},
      {&kWin32Build, "C:\\", "C:\\"},
      {&kWin32Build, "C:", "C:\\"},
      {&kWin32Build, "\\", "\\"},
      {&kWin32Build, "", ""},
      {&kDosBuild, "C:\\MAIL\\", "C:\\MAIL"},
      {&kDosBuild, "C:", "C:\\"},
      {&kOs2Build, "C:\\", "C:\\"},
      {&kPosixBuild, "/", "/"},
      {&kPosixBuild, "/a/", "/a"},
      {&kPosixBuild, "/a", "/a"},
      {&kPosixBuild, "a/", "a"},
      {&kPosixBuild, "a", "a"},
      {&kPosixBuild, "ab", "ab"},
      {&kPosixBuild, "//", "/"},
      {&kPosixBuild, "C:", "C:"},
      {&kPosixBuild, "", ""},
      // A full-length path keeps its last character.
      {&kPosixBuild, std::string(255, 'a'), std::string(255, 'a')},
      {&kPosixBuild, std::string(254, 'a') + "/", std::string(254, 'a')},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(StripBackslash(*c.build, c.path), c.expected) << Describe(c);
  }
}

TEST(PathsTest, HasExtension) {
  struct {
    const BuildConstants* build;
    std::string path;
    bool expected;
    size_t dot;
  } cases[] = {
      {&kWin32Build, "C:\\MAIL.DIR\\FILE", false, 7},
      {&kWin32Build, "C:\\MAIL\\FILE.", true, 12},
      {&kWin32Build, "C:\\MAIL\\FILE", false, 0},
      {&kWin32Build, "A.SU0", true, 1},
      {&kWin32Build, "A/B.C/D", true, 3},
      {&kWin32Build, "A.B:C", true, 1},
      {&kDosBuild, "C:\\MAIL.DIR\\FILE", false, 7},
      {&kPosixBuild, "/mail.dir/file", false, 5},
      {&kPosixBuild, "/mail/file.", true, 10},
      {&kPosixBuild, "/mail/b.su0", true, 7},
      {&kPosixBuild, ".pkt", true, 0},
      {&kPosixBuild, "file", false, 0},
      {&kPosixBuild, "", false, 0},
      {&kPosixBuild, "a.b\\c", true, 1},
      // Only 64 characters after the dot are examined for a separator.
      {&kPosixBuild, "d." + std::string(63, 'x') + "/f", false, 1},
      {&kPosixBuild, "d." + std::string(64, 'x') + "/f", true, 1},
  };
  for (const auto& c : cases) {
    // The value 999 shows whether *dot_position was written in every case; the second call covers
    // the default null pointer.
    size_t dot = 999;
    std::string what = std::string(c.build->platform_tag) + " [" + c.path + "]";
    EXPECT_EQ(HasExtension(*c.build, c.path, &dot), c.expected) << what;
    EXPECT_EQ(dot, c.dot) << what;
    EXPECT_EQ(HasExtension(*c.build, c.path), c.expected) << what;
  }
}

TEST(PathsTest, ForceExtension) {
  const PathCase cases[] = {
      {&kWin32Build, "C:\\MAIL.DIR\\FILE", "C:\\MAIL.DIR\\FILE.bad"},
      {&kWin32Build, "A.SU0", "A.bad"},
      {&kWin32Build, "C:\\IN\\0001ABCD.MO0", "C:\\IN\\0001ABCD.bad"},
      {&kWin32Build, "FILE.", "FILE.bad"},
      {&kDosBuild, "A.SU0", "A.bad"},
      {&kPosixBuild, "/mail.dir/file", "/mail.dir/file.bad"},
      {&kPosixBuild, "/in/0001abcd.mo0", "/in/0001abcd.bad"},
      {&kPosixBuild, "/in/a.b.c", "/in/a.b.bad"},
      {&kPosixBuild, "", ".bad"},
      {&kPosixBuild, std::string(253, 'a'), std::string(253, 'a') + ".b"},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(ForceExtension(*c.build, c.path, "bad"), c.expected)
        << Describe(c);
  }
}

TEST(PathsTest, ExtractExtension) {
  const PathCase cases[] = {
      {&kWin32Build, "A.TOOLONG", "TOO"},
      {&kWin32Build, "C:\\MAIL.DIR\\FILE", ""},
      {&kWin32Build, "C:\\MAIL\\FILE.", ""},
      {&kWin32Build, "C:\\IN\\B.SU0", "SU0"},
      {&kWin32Build, "B.TH", "TH"},
      {&kPosixBuild, "/in/a.toolong", "too"},
      {&kPosixBuild, "/mail.dir/file", ""},
      {&kPosixBuild, "/in/b.su0", "su0"},
      {&kPosixBuild, "noext", ""},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(ExtractExtension(*c.build, c.path), c.expected) << Describe(c);
  }
}

TEST(PathsTest, ExtractFileName) {
  // Longer than the 64-character limit, so each expected name is its first 64 characters.
  const std::string seventy(70, 'n');
  const PathCase cases[] = {
      {&kWin32Build, "C:\\MAIL\\IN\\B.SU0", "B.SU0"},
      {&kWin32Build, "C:B.SU0", "B.SU0"},
      {&kWin32Build, "B.SU0", "B.SU0"},
      {&kWin32Build, "C:\\MAIL\\", ""},
      {&kWin32Build, "C:\\" + seventy, seventy.substr(0, 64)},
      {&kWin32Build, "C:\\A/B", "A/B"},
      {&kDosBuild, "C:B.SU0", "B.SU0"},
      {&kPosixBuild, "/var/in/b.su0", "b.su0"},
      {&kPosixBuild, "/var/in/a:b.su0", "a:b.su0"},
      {&kPosixBuild, "b.su0", "b.su0"},
      {&kPosixBuild, "/var/in/", ""},
      {&kPosixBuild, "/var/in/" + seventy, seventy.substr(0, 64)},
      {&kPosixBuild, seventy, seventy.substr(0, 64)},
      {&kPosixBuild, "a\\b", "a\\b"},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(ExtractFileName(*c.build, c.path), c.expected) << Describe(c);
  }
}

TEST(PathsTest, ExtractDirectory) {
  const PathCase cases[] = {
      {&kWin32Build, "B.SU0", ""},
      {&kWin32Build, "C:\\B.SU0", "C:\\"},
      {&kWin32Build, "\\B.SU0", "\\"},
      {&kWin32Build, "C:\\MAIL\\IN\\B.SU0", "C:\\MAIL\\IN"},
      {&kWin32Build, "C:B.SU0", "C:"},
      {&kWin32Build, "C:\\MAIL\\", "C:\\MAIL"},
      {&kDosBuild, "C:\\B.SU0", "C:\\"},
      {&kOs2Build, "C:B.SU0", "C:"},
      {&kPosixBuild, "b.su0", ""},
      {&kPosixBuild, "/b.su0", "/"},
      {&kPosixBuild, "/a/b/c.su0", "/a/b"},
      {&kPosixBuild, "a/b.su0", "a"},
      {&kPosixBuild, "c:/b.su0", "c:"},
      {&kPosixBuild, "c:b.su0", ""},
      {&kPosixBuild, "/a/b/", "/a/b"},
      {&kPosixBuild, "//b.su0", "/"},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(ExtractDirectory(*c.build, c.path), c.expected) << Describe(c);
  }
}

}  // namespace
}  // namespace bundor
