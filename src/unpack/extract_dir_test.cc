/*
 * Tests of the work-directory helpers that extraction relies on: free-name advancing, claiming,
 * clearing, keeping and removing an ExtractionDir, parsing work directory names, gathering packets
 * out of an archiver's directory, the delivery note, and moving packets into the packet directory
 * without replacing any. Each test builds real files under a ScopedTempDir, or under one per case,
 * calls the code and then checks directory listings and file contents. The outcomes expected here,
 * such as which advanced name a colliding packet gets, are the rules the implementation has to
 * keep.
 */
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
  // Paths the fixture's tests build lie inside dir_, a directory each test gets fresh.
  std::string Sub(const std::string& name) const { return dir_.Sub(name); }

  ScopedTempDir dir_;
};

TEST_F(ExtractDirTest, NextFreeKeepingExtension) {
  // Each case creates the `existing` files and then advances `start`; `result` is checked only
  // when `ok` holds.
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
  // A directory per case keeps one case's files from taking names in the next.
  for (const Case& c : cases) {
    ScopedTempDir dir;
    for (const std::string& name : c.existing) WriteFile(dir.Sub(name), "x");
    std::string path = dir.Sub(c.start);
    // The path is advanced in place: "0000abcz.pkt" cannot raise its last 'z', so the character
    // left of it goes from 'c' to 'd' and the 'z' stays, giving "0000abdz.pkt".
    EXPECT_EQ(NextFreeKeepingExtension(&path), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(path, dir.Sub(c.result)) << c.name;
    }
  }
}

TEST_F(ExtractDirTest, NextFreeKeepingExtensionStaysInTheFileName) {
  // The dot of a directory is no extension of the file.
  WriteFile(Sub("mail.dir/file"), "x");
  // "file" has no dot of its own, so its last character advances from 'e' to 'f'.
  std::string path = Sub("mail.dir/file");
  ASSERT_TRUE(NextFreeKeepingExtension(&path));
  EXPECT_EQ(path, Sub("mail.dir/filf"));
  // A directory takes a name as a file does.
  MakeDirs(Sub("0000abcd.pkt"));
  path = Sub("0000abcd.pkt");
  ASSERT_TRUE(NextFreeKeepingExtension(&path));
  EXPECT_EQ(path, Sub("0000abce.pkt"));
}

TEST_F(ExtractDirTest, ClaimMakesAFreshLockedDirectoryWhateverIsTaken) {
  MakeDirs(Sub("pkt"));
  // Names of the fixed pattern older runs used, taken by received files
  // and leftovers: they are never used, and there is no limit of tries.
  for (int n = 0; n < 1000; ++n) {
    // The 1000 files take every name of the old ".bundor-N.tmp" pattern from 0 to 999.
    WriteFile(Sub("pkt/.bundor-" + std::to_string(n) + ".tmp"), "remote");
  }
  std::string first_path;
  {
    ExtractionDir first(Sub("pkt/"));
    // Two ExtractionDir objects in one process must get different paths even though their pid is
    // the same.
    ExtractionDir second(Sub("pkt/"));
    ASSERT_EQ(first.Claim(), 0);
    ASSERT_EQ(second.Claim(), 0);
    first_path = first.Path();
    EXPECT_NE(first.Path(), second.Path());
    for (const ExtractionDir* work : {&first, &second}) {
      // The name is taken relative to "pkt/", so only the directory's own name gets parsed.
      const std::string name = work->Path().substr(Sub("pkt/").size());
      int pid = 0;
      EXPECT_TRUE(ParseWorkDirName(name, &pid)) << name;
      EXPECT_EQ(pid, CurrentProcessId());
      EXPECT_TRUE(ListDir(work->ArchiverDir()).empty());
      // Held: nobody else may take it while the run lives.
      DirectoryLock other;
      // A nonzero result from Acquire means the lock is already held by the claimer.
      EXPECT_NE(other.Acquire(work->Path()), 0);
    }
    // A second Claim on a claimed directory succeeds and keeps the same path.
    EXPECT_EQ(first.Claim(), 0);
    EXPECT_EQ(first.Path(), first_path);
  }
  // Both are gone with the run; the files of others stay.
  EXPECT_FALSE(Exists(first_path));
  // Only the 1000 planted files are left; neither work directory survives.
  EXPECT_EQ(ListDir(Sub("pkt")).size(), 1000u);
}

TEST_F(ExtractDirTest, ClaimFailsWithoutUnpackDir) {
  ExtractionDir work(Sub("none/"));
  EXPECT_NE(work.Claim(), 0);
  // A failed Claim leaves no path, and the missing unpack directory is not created.
  EXPECT_EQ(work.Path(), "");
  EXPECT_FALSE(Exists(Sub("none")));
}

TEST_F(ExtractDirTest, ClearEmptiesAndKeepLeavesForTheNextRun) {
  MakeDirs(Sub("pkt"));
  std::string kept;
  {
    ExtractionDir work(Sub("pkt/"));
    ASSERT_EQ(work.Claim(), 0);
    WriteFile(work.ArchiverDir() + "/sub/0000abcd.pkt", "mail");
    WriteFile(work.Path() + "/0000abcd.pkt", "mail");
    ASSERT_TRUE(work.Clear());
    EXPECT_EQ(ListDir(work.ArchiverDir()), std::vector<std::string>{});
    // Where the lock is a file, it stays with the directory.
    std::vector<std::string> left = ListDir(work.Path());
    // The lock file is dropped from the listing because it exists on some platforms and not on
    // others.
    left.erase(std::remove(left.begin(), left.end(), "lock"), left.end());
    EXPECT_EQ(left, std::vector<std::string>{"x"});
    WriteFile(work.Path() + "/0000beef.pkt", "mail");
    kept = work.Path();
    // Keep gives up the directory: the path is emptied and the lock is released for another taker,
    // yet the files stay after the object is destroyed.
    work.Keep();
    EXPECT_EQ(work.Path(), "");
    DirectoryLock other;
    EXPECT_EQ(other.Acquire(kept), 0);
  }
  EXPECT_EQ(ReadFile(kept + "/0000beef.pkt"), "mail");
}

TEST_F(ExtractDirTest, RemoveTakesTheDirectoryWithWhatItHolds) {
  MakeDirs(Sub("pkt"));
  ExtractionDir work(Sub("pkt/"));
  // Removing before any claim has nothing to do and still reports success.
  EXPECT_TRUE(work.Remove());
  ASSERT_EQ(work.Claim(), 0);
  WriteFile(work.ArchiverDir() + "/sub/0000abcd.pkt", "mail");
  EXPECT_TRUE(work.Remove());
  EXPECT_EQ(work.Path(), "");
  EXPECT_EQ(ListDir(Sub("pkt")), std::vector<std::string>{});
  // A new one can be claimed after.
  ASSERT_EQ(work.Claim(), 0);
  // After a Remove, a new Claim makes exactly one directory again.
  EXPECT_EQ(ListDir(Sub("pkt")).size(), 1u);
}

// Accepted names are ".bundor-" plus a decimal pid, a dash, 16 lowercase hex digits and ".tmp".
// Uppercase hex, 15 digits, a suffix, a missing leading dot and an 11-digit pid are all rejected.
TEST_F(ExtractDirTest, WorkDirNames) {
  const struct {
    const char* name;
    bool ok;
    int pid;
  } cases[] = {
      {".bundor-123-0123456789abcdef.tmp", true, 123},
      {".bundor-1-ffffffffffffffff.tmp", true, 1},
      {".bundor-0.tmp", false, 0},
      {".bundor--0123456789abcdef.tmp", false, 0},
      {".bundor-12-0123456789ABCDEF.tmp", false, 0},
      {".bundor-12-0123456789abcde.tmp", false, 0},
      {".bundor-1x-0123456789abcdef.tmp", false, 0},
      {".bundor-12-0123456789abcdef.tmp.mo0", false, 0},
      {"bundor-12-0123456789abcdef.tmp", false, 0},
      {".bundor-12345678901-0123456789abcdef.tmp", false, 0},
  };
  for (const auto& c : cases) {
    int pid = 0;
    EXPECT_EQ(ParseWorkDirName(c.name, &pid), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(pid, c.pid) << c.name;
    }
  }
}

// Packets are matched by a ".pkt" ending in any case and at any depth, and land in lower case at
// the top of "work". Here "0000ABCD.PKT" and "sub/0000abcd.pkt" collide, so one of them takes
// "0000abce.pkt".
TEST_F(ExtractDirTest, GatherTakesPacketsOfAnyCaseAtAnyDepth) {
  const std::string from = Sub("work/x");
  WriteFile(from + "/0000ABCD.PKT", "upper");
  WriteFile(from + "/sub/0000abcd.pkt", "nested");
  WriteFile(from + "/sub/deeper/Mixed.Pkt", "mixed");
  WriteFile(from + "/readme.txt", "no mail");
  // Neither a file named "pkt" nor a directory "empty.pkt" counts as a packet.
  WriteFile(from + "/pkt", "no mail");
  MakeDirs(from + "/empty.pkt");
  ASSERT_EQ(std::filesystem::exists(from), true);
  std::string failed;
  ASSERT_TRUE(GatherPackets(from, Sub("work"), &failed)) << failed;
  EXPECT_EQ(ListDir(Sub("work")),
            (std::vector<std::string>{"0000abcd.pkt", "0000abce.pkt",
                                      "mixed.pkt", "x"}));
  std::vector<std::string> contents = {ReadFile(Sub("work/0000abcd.pkt")),
                                       ReadFile(Sub("work/0000abce.pkt"))};
  // Sorted because the walk order decides which of the two colliding packets gets the advanced
  // name.
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{"nested", "upper"}));
  EXPECT_EQ(ReadFile(Sub("work/mixed.pkt")), "mixed");
  EXPECT_EQ(ReadFile(from + "/readme.txt"), "no mail");
}

// A gathering tells whether it left the archiver's directory empty; the
// directory is empty for the next bundle either way.
TEST_F(ExtractDirTest, GatheringTellsWhatItLeftAndClearSlotEmptiesIt) {
  const struct {
    const char* name;
    std::vector<std::string> files;  // in the archiver's directory
    bool emptied;
  } kCases[] = {
      {"only packets", {"a.pkt", "B.PKT"}, true},
      {"nothing", {}, true},
      {"a file that is no packet", {"a.pkt", "readme.txt"}, false},
      {"a packet in a directory", {"sub/a.pkt"}, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    MakeDirs(dir.Sub("x"));
    MakeDirs(dir.Sub("to"));
    for (const std::string& f : c.files) WriteFile(dir.Sub("x/" + f), "m");
    std::string failed;
    // Starting from the opposite value shows that GatherPackets really writes `emptied`.
    bool emptied = !c.emptied;
    ASSERT_TRUE(GatherPackets(dir.Sub("x"), dir.Sub("to"), &failed, &emptied));
    EXPECT_EQ(emptied, c.emptied);

    MakeDirs(dir.Sub("pkt"));
    ExtractionDir work(dir.Sub("pkt/"));
    ASSERT_EQ(work.ClaimSlot(), 0);
    for (const std::string& f : c.files) {
      WriteFile(work.ArchiverDir() + "/" + f, "mail");
    }
    ASSERT_TRUE(work.GatherIntoSlot(&failed)) << failed;
    const std::string slot = work.Slot();
    // ClearSlot empties both the archiver's directory and the slot, even when the gathering left a
    // file or a subdirectory behind.
    ASSERT_TRUE(work.ClearSlot());
    EXPECT_EQ(ListDir(work.ArchiverDir()), std::vector<std::string>{});
    EXPECT_EQ(ListDir(slot), std::vector<std::string>{});
  }
}

TEST_F(ExtractDirTest, DeliveryNoteRoundTripAndCutNotes) {
  MakeDirs(Sub("work"));
  DeliveryNote note;
  // The name holds a space, a newline, a ';' and "$(", all of which must come back verbatim.
  note.bundle = Sub("in/a b\nc;$(x).mo0");
  note.size = 1234;
  // A time above the signed 32-bit range checks that the full unsigned value survives.
  note.time = 0xF0000001u;
  ASSERT_TRUE(WriteDeliveryNote(Sub("work"), note));
  DeliveryNote read;
  ASSERT_TRUE(ReadDeliveryNote(Sub("work"), &read));
  EXPECT_EQ(read.bundle, note.bundle);
  EXPECT_EQ(read.size, note.size);
  EXPECT_EQ(read.time, note.time);
  const std::string whole = ReadFile(Sub("work/deliver"));
  // Every strict prefix of the note, the empty one included, has to be rejected, so a note whose
  // write was cut short never reads as valid.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    WriteFile(Sub("work/deliver"), whole.substr(0, cut));
    EXPECT_FALSE(ReadDeliveryNote(Sub("work"), &read)) << cut;
  }
  RemoveDeliveryNote(Sub("work"));
  EXPECT_FALSE(Exists(Sub("work/deliver")));
  EXPECT_FALSE(ReadDeliveryNote(Sub("work"), &read));
}

TEST_F(ExtractDirTest, DeliverPacketsMovesAllOrStopsAtTheFirstFailure) {
  WriteFile(Sub("work/0000abcd.pkt"), "new");
  WriteFile(Sub("work/0000beef.pkt"), "beef");
  WriteFile(Sub("work/deliver"), "note");
  WriteFile(Sub("pkt/0000abcd.pkt"), "old");
  std::string failed;
  // With the target missing, delivery stops at the first packet and names it, moving nothing; the
  // next call still finds both packets there.
  EXPECT_FALSE(DeliverPackets(Sub("work"), Sub("none/"), &failed));
  EXPECT_EQ(failed, Sub("work/0000abcd.pkt"));
  ASSERT_TRUE(DeliverPackets(Sub("work"), Sub("pkt/"), &failed));
  // The note stays in the work directory and only the packets move.
  EXPECT_EQ(ListDir(Sub("work")), std::vector<std::string>{"deliver"});
  EXPECT_EQ(ListDir(Sub("pkt")),
            (std::vector<std::string>{"0000abcd.pkt", "0000abce.pkt",
                                      "0000beef.pkt"}));
  // The packet already in place keeps its bytes; the newcomer takes the advanced name.
  EXPECT_EQ(ReadFile(Sub("pkt/0000abcd.pkt")), "old");
  EXPECT_EQ(ReadFile(Sub("pkt/0000abce.pkt")), "new");
}

// A work directory that cannot be read is never taken for one without
// packets: that would have the bundle erased with its packets undelivered.
TEST_F(ExtractDirTest, AnUnreadableWorkDirectoryIsAFailureNotEmpty) {
  MakeDirs(Sub("pkt"));
  // A name that is a file gives the failure that root cannot bypass.
  WriteFile(Sub("work"), "not a directory");
  std::string failed;
  EXPECT_FALSE(DeliverPackets(Sub("work"), Sub("pkt/"), &failed));
  EXPECT_EQ(failed, Sub("work"));
  EXPECT_FALSE(DeliverPackets(Sub("gone"), Sub("pkt/"), &failed));
  EXPECT_EQ(failed, Sub("gone"));
  // Neither failure delivered anything.
  EXPECT_TRUE(ListDir(Sub("pkt")).empty());
}

TEST_F(ExtractDirTest, MoveIntoDirectoryNeverReplaces) {
  WriteFile(Sub("work/0000abcd.pkt"), "new");
  WriteFile(Sub("pkt/0000abcd.pkt"), "old");
  WriteFile(Sub("pkt/0000abce.pkt"), "older");
  std::string moved_to;
  ASSERT_TRUE(MoveIntoDirectory(Sub("work/0000abcd.pkt"), "0000abcd.pkt",
                                Sub("pkt/"), &moved_to));
  // Both "abcd" and "abce" are taken by other bytes, so the newcomer goes on to "abcf".
  EXPECT_EQ(moved_to, Sub("pkt/0000abcf.pkt"));
  EXPECT_EQ(ReadFile(Sub("pkt/0000abcd.pkt")), "old");
  EXPECT_EQ(ReadFile(Sub("pkt/0000abce.pkt")), "older");
  EXPECT_EQ(ReadFile(Sub("pkt/0000abcf.pkt")), "new");
  EXPECT_FALSE(Exists(Sub("work/0000abcd.pkt")));
}

// A packet whose bytes equal those of the file at its name, or at any advanced name, is dropped
// instead of being stored twice, and moved_to names the copy already there. "B" matches
// "0000abce.pkt", while "AA" differs from "A" in size and so takes "abcf".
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
    // The work copy is gone in every case, whether it was moved or dropped.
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
  // The first 8 characters are lowercase hex digits and the 9th is the dot of ".pkt".
  EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), 8u) << name;
  EXPECT_EQ(name.substr(8), ".pkt");
  EXPECT_EQ(ReadFile(moved_to), "new");
  EXPECT_EQ(ReadFile(Sub("pkt/z.pkt")), "old");
}

}  // namespace
}  // namespace bundor
