/*
 * Tests for BundleUpdate, which lets an archiver work on a copy of a bundle and puts that copy in
 * the bundle's place only at Commit. Begin copies an existing bundle into this process's work
 * directory, named by WorkDirName from the bundle's directory and the process id, and WorkPath
 * names the copy there. Commit returns "" on success, else an error, and Bundle then gives the
 * name actually used. Abandon or destruction leaves the bundle untouched. RemoveWorkDirs and
 * RemoveLeftoversOfStoppedRuns clear work directories and flag temporaries, of this run and of
 * processes that are gone.
 */
#include "pack/bundle_update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/paths.h"
#include "support/platform/platform.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::Exists;
using testing::ListDir;
using testing::ReadFile;
using testing::WriteFile;
using Lines = std::vector<std::string>;

// A process id that no process has.
constexpr int kGonePid = 999999999;

// WorkDirName gives the same result whether or not the directory already ends in a separator;
// IsWorkDirName accepts only ".bundor-" followed by digits and reports those digits as the pid.
TEST(BundleUpdateTest, WorkDirNames) {
  const std::string dir = AddBackslash("/o");
  EXPECT_EQ(WorkDirName("/o", 4242), dir + ".bundor-4242");
  EXPECT_EQ(WorkDirName(dir, 7), dir + ".bundor-7");
  int pid = 0;
  EXPECT_TRUE(IsWorkDirName(".bundor-4242", &pid));
  EXPECT_EQ(pid, 4242);
  // Each of these is rejected: no digits, a trailing non-digit, no leading dot, ten digits, or
  // text after the number.
  const char* const others[] = {".bundor-", ".bundor-42x", "bundor-42",
                                ".bundor-1234567890", ".bundor-4242.tmp"};
  for (const char* name : others) {
    EXPECT_FALSE(IsWorkDirName(name, &pid)) << name;
  }
}

// Each test gets its own empty temporary directory, so ListDir checks see only what the test made.
class BundleUpdateFileTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.Sub(name); }
  testing::ScopedTempDir dir_;
};

// The archiver writes only the copy; the bundle itself must keep its old content until Commit
// succeeds.
TEST_F(BundleUpdateFileTest, TheBundleChangesOnlyAtCommit) {
  const std::string bundle = Path("b09d72d7.mo0");
  WriteFile(bundle, "old");
  BundleUpdate update;
  ASSERT_EQ(update.Begin(bundle), 0);
  EXPECT_FALSE(update.Created());
  // Under the bundle's own name, in this process's work directory.
  EXPECT_EQ(update.WorkPath(),
            AddBackslash(WorkDirName(dir_.path(), CurrentProcessId())) +
                "b09d72d7.mo0");
  EXPECT_EQ(ReadFile(update.WorkPath()), "old");
  WriteFile(update.WorkPath(), "old+new");
  EXPECT_EQ(ReadFile(bundle), "old");
  EXPECT_EQ(update.Commit(), "");
  EXPECT_EQ(update.Bundle(), bundle);
  EXPECT_EQ(ReadFile(bundle), "old+new");
  // The work directory outlives Commit; only RemoveWorkDirs clears it, after which the bundle is
  // the sole entry.
  RemoveWorkDirs();
  EXPECT_EQ(ListDir(dir_.path()), Lines{"b09d72d7.mo0"});
}

TEST_F(BundleUpdateFileTest, AbandonLeavesTheBundleAsItWas) {
  const std::string bundle = Path("b09d72d7.mo0");
  WriteFile(bundle, "old");
  {
    BundleUpdate update;
    ASSERT_EQ(update.Begin(bundle), 0);
    WriteFile(update.WorkPath(), "half");
    // Going out of scope abandons the update.
  }
  EXPECT_EQ(ReadFile(bundle), "old");
  EXPECT_EQ(ListDir(dir_.path()), Lines{"b09d72d7.mo0"});
}

// With no bundle on disk, Begin marks the update Created and makes no copy, so the archiver
// creates the file at WorkPath itself.
TEST_F(BundleUpdateFileTest, ANewBundleNeverReplacesAFileMadeMeanwhile) {
  const std::string bundle = Path("5f000000.mo0");
  BundleUpdate update;
  ASSERT_EQ(update.Begin(bundle), 0);
  EXPECT_TRUE(update.Created());
  EXPECT_FALSE(Exists(update.WorkPath()));
  WriteFile(update.WorkPath(), "mine");
  // A file appears under the chosen name before Commit, so Commit moves to the next name, .mo0
  // becoming .mo1, instead of overwriting it.
  WriteFile(bundle, "another run's");
  EXPECT_EQ(update.Commit(), "");
  EXPECT_EQ(update.Bundle(), Path("5f000000.mo1"));
  EXPECT_EQ(ReadFile(bundle), "another run's");
  EXPECT_EQ(ReadFile(Path("5f000000.mo1")), "mine");
}

// The name was free when it was chosen for a new bundle; another run, for
// another node, made its own bundle under it before the copy was begun.
// That bundle is neither added to nor replaced.
TEST_F(BundleUpdateFileTest, ANewBundleNeverAddsToAFileThatTookItsName) {
  const std::string bundle = Path("5f000000.mo0");
  WriteFile(bundle, "another run's");
  BundleUpdate update;
  // is_new tells Begin to treat the name as free even though a file holds it, so that file is
  // neither copied nor replaced.
  ASSERT_EQ(update.Begin(bundle, /*is_new=*/true), 0);
  EXPECT_TRUE(update.Created());
  EXPECT_FALSE(Exists(update.WorkPath()));
  WriteFile(update.WorkPath(), "mine");
  EXPECT_EQ(update.Commit(), "");
  EXPECT_EQ(update.Bundle(), Path("5f000000.mo1"));
  EXPECT_EQ(ReadFile(bundle), "another run's");
  EXPECT_EQ(ReadFile(Path("5f000000.mo1")), "mine");
}

TEST_F(BundleUpdateFileTest, ABundleChangedMeanwhileIsLeftAsItIs) {
  const std::string bundle = Path("b09d72d7.mo0");
  WriteFile(bundle, "old");
  BundleUpdate update;
  ASSERT_EQ(update.Begin(bundle), 0);
  WriteFile(update.WorkPath(), "old+new");
  // The bundle is erased and a different file written under its name between Begin and Commit.
  ASSERT_EQ(RemoveFile(bundle), 0);  // sent by the mailer and erased
  WriteFile(bundle, "something else entirely");
  // Commit must refuse to overwrite that file; after Abandon the work directory is gone too.
  EXPECT_NE(update.Commit(), "");
  update.Abandon();
  EXPECT_EQ(ReadFile(bundle), "something else entirely");
  EXPECT_EQ(ListDir(dir_.path()), Lines{"b09d72d7.mo0"});
}

TEST_F(BundleUpdateFileTest, CommitWithoutAnArchiveFails) {
  BundleUpdate update;
  ASSERT_EQ(update.Begin(Path("5f000000.mo0")), 0);
  // An empty Commit fails, and Abandon leaves the directory with no entries at all, not even the
  // work directory.
  EXPECT_NE(update.Commit(), "");  // the archiver made nothing
  update.Abandon();
  EXPECT_EQ(ListDir(dir_.path()), Lines{});
}

TEST_F(BundleUpdateFileTest, AnArchiversLeftoversGoWithTheWorkDirectory) {
  const std::string bundle = Path("b09d72d7.mo0");
  WriteFile(bundle, "old");
  BundleUpdate update;
  ASSERT_EQ(update.Begin(bundle), 0);
  WriteFile(update.WorkPath(), "old+new");
  // A stray archiver temporary in the work directory does not stop Commit.
  WriteFile(WorkDirName(dir_.path(), CurrentProcessId()) + "/ARJTEMP.$00", "");
  EXPECT_EQ(update.Commit(), "");
  // The directory serves the run's later adds and goes when the run ends.
  RemoveWorkDirs();
  EXPECT_EQ(ListDir(dir_.path()), Lines{"b09d72d7.mo0"});
}

// One work directory for all the adds of a run: made at the first, kept
// while the adds succeed, made afresh after one failed.
TEST_F(BundleUpdateFileTest, TheRunsAddsShareOneWorkDirectory) {
  const std::string work_dir = WorkDirName(dir_.path(), CurrentProcessId());
  const std::string bundle = Path("b09d72d7.mo0");
  WriteFile(bundle, "old");
  // Each pass begins from the bundle the previous pass committed, so the additions accumulate.
  for (const std::string added : {"+a", "+b"}) {
    BundleUpdate update;
    ASSERT_EQ(update.Begin(bundle), 0);
    WriteFile(update.WorkPath(), ReadFile(update.WorkPath()) + added);
    // Survives the second add only in a directory that was kept.
    if (added == "+a") WriteFile(work_dir + "/mark", added);
    EXPECT_EQ(update.Commit(), "");
  }
  EXPECT_EQ(ReadFile(bundle), "old+a+b");
  EXPECT_EQ(ReadFile(work_dir + "/mark"), "+a");
  {
    // An update that is neither committed nor abandoned removes the whole work directory when it
    // is destroyed, mark file included.
    BundleUpdate failed;
    ASSERT_EQ(failed.Begin(bundle), 0);
  }
  EXPECT_FALSE(Exists(work_dir));
  BundleUpdate again;
  ASSERT_EQ(again.Begin(bundle), 0);
  // A later Begin makes the work directory afresh and copies the bundle as last committed.
  EXPECT_EQ(ReadFile(again.WorkPath()), "old+a+b");
  again.Abandon();
  RemoveWorkDirs();
  EXPECT_EQ(ListDir(dir_.path()), Lines{"b09d72d7.mo0"});
}

TEST_F(BundleUpdateFileTest, LeftoverWorkDirectoriesOfGoneProcessesGo) {
  const std::string gone = WorkDirName(dir_.path(), kGonePid);
  const std::string mine = WorkDirName(dir_.path(), CurrentProcessId());
  WriteFile(gone + "/b09d72d7.mo0", "half");
  WriteFile(gone + "/b09d72d7.mo0.tmp", "7z's");
  WriteFile(mine + "/a.mo0", "x");
  WriteFile(Path(".bundor-x/a.mo0"), "x");  // not ours
  WriteFile(Path(".bundor-1"), "a file");   // not a directory
  // Only the directory of a process that no longer runs is removed and returned; the live
  // process's directory, a name that does not parse, and a plain file stay.
  EXPECT_EQ(RemoveLeftoversOfStoppedRuns(dir_.path()), Lines{gone});
  EXPECT_FALSE(Exists(gone));
  EXPECT_TRUE(Exists(mine + "/a.mo0"));
  // The three survivors are this process's directory, ".bundor-x" and the file ".bundor-1".
  EXPECT_EQ(ListDir(dir_.path()).size(), 3u);
}

TEST_F(BundleUpdateFileTest, FlagTemporariesOfGoneProcessesGo) {
  const std::string gone = std::to_string(kGonePid);
  // The content a flag temporary of this program holds: the pid, then "bundor" and this host's
  // name.
  const std::string own = gone + "\nbundor " + HostName() + "\n";
  const struct {
    std::string name, content;
    bool removed;
  } cases[] = {
      {".139c0002.bsy." + gone + ".tmp", own, true},
      {".00000001.bsy." + gone + ".tmp", "", true},  // died before writing
      {".139c0003.bsy." + gone + ".tmp", gone + "\n", false},  // not ours
      {".139c0004.bsy." + gone + ".tmp", "1\nbundor elsewhere\n", false},
      {".139c0005.bsy." + std::to_string(CurrentProcessId()) + ".tmp", "",
       false},                            // a live process
      {".." + gone + ".tmp", "", false},  // no flag name
      {"139c0006.bsy." + gone + ".tmp", "", false},
      {".139c0007.bsy.x" + gone + ".tmp", "", false},
  };
  Lines expected;
  for (const auto& c : cases) {
    WriteFile(Path(c.name), c.content);
    if (c.removed) expected.push_back(Path(c.name));
  }
  // The order of the removed paths is not relied on, so both lists are sorted before comparing.
  Lines removed = RemoveLeftoversOfStoppedRuns(dir_.path());
  std::sort(removed.begin(), removed.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(removed, expected);
  for (const auto& c : cases) {
    EXPECT_EQ(Exists(Path(c.name)), !c.removed) << c.name;
  }
}

}  // namespace
}  // namespace bundor
