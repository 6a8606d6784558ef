/*
 * Tests the POSIX platform layer against the real file system, real child processes and real
 * signals: text and byte files, directory search with its Windows-style patterns and attribute
 * mask, packed entry times, path normalisation, finding each path component in another case,
 * renaming that never replaces, child programs and the quoting of their words, start-up state, the
 * console, the clock and the counting heap. Tests on the PlatformTest fixture each work in a fresh
 * ScopedTempDir, with the current directory saved in SetUp and put back in TearDown, so a test may
 * change directory freely. Several tests run their risky part in a forked child and judge it by
 * the child's exit code alone, because it changes the user, a resource limit or signal handling.
 * Tests that need root skip themselves without it.
 */
#include "support/platform/platform.h"

// The tests prepare files and processes with the system calls themselves.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::ReadFile;
using testing::ScopedTempDir;
using testing::WriteFile;

// These tests do real disk accesses in a fresh directory, and some change
// the current directory; it is put back after each test.
class PlatformTest : public ::testing::Test {
 protected:
  // Recorded before the body runs so that TearDown can return to it; tests that call SetCurrentDir
  // would otherwise leave later tests resolving relative paths somewhere else.
  void SetUp() override { ASSERT_EQ(0, GetCurrentDir(&saved_cwd_)); }
  // Goes through SetCurrentDir, the same lookup the tests use; a failure here fails the test even
  // when its body passed.
  void TearDown() override { ASSERT_EQ(0, SetCurrentDir(saved_cwd_)); }

  // The path of `name` inside the fixture's temporary directory; nearly every file a test touches
  // is named through it.
  std::string Sub(const std::string& name) const { return dir_.Sub(name); }

  // Declared before saved_cwd_; TearDown runs before any member is destroyed, so the current
  // directory is already back when the temporary directory goes away.
  ScopedTempDir dir_;
  std::string saved_cwd_;
};

// Sets an environment variable for one test and restores it afterwards.
class ScopedEnv {
 public:
  // The old value is copied into old_ before setenv or unsetenv runs, because the pointer getenv
  // returned may point at storage those calls replace. A null `value` unsets the variable, which
  // differs from setting it to the empty string.
  ScopedEnv(const std::string& name, const char* value) : name_(name) {
    const char* old = std::getenv(name.c_str());
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value == nullptr) {
      unsetenv(name.c_str());
    } else {
      setenv(name.c_str(), value, 1);
    }
  }
  // Puts back exactly the earlier state: the old value if there was one, otherwise no variable at
  // all.
  ~ScopedEnv() {
    if (had_) {
      setenv(name_.c_str(), old_.c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::string old_;
  // Separates a variable that was absent from one set to the empty string; old_ alone could not
  // tell those two apart.
  bool had_ = false;
};

// ---------------------------------------------------------------------------
// Text files.

TEST_F(PlatformTest, TextFileReaderFailsOnMissing) {
  TextFileReader reader;
  // A missing file must come back as ENOENT itself, not as some other nonzero code.
  EXPECT_EQ(ENOENT, reader.Open(Sub("missing.txt")));
  std::string line = "old";
  // After a failed Open the reader has nothing to read, so ReadLine reports false instead of a
  // line.
  EXPECT_FALSE(reader.ReadLine(&line));
}

TEST_F(PlatformTest, TextFileWriterCreatesWithMode0644) {
  TextFileWriter writer;
  ASSERT_EQ(0, writer.Create(Sub("out.txt")));
  EXPECT_EQ(0, writer.Write("first"));
  EXPECT_EQ(0, writer.Close());
  EXPECT_EQ("first", ReadFile(Sub("out.txt")));
  struct stat st;
  ASSERT_EQ(0, stat(Sub("out.txt").c_str(), &st));
  // Masking with 0777 drops the file-type bits of st_mode, so only the permission bits are
  // compared.
  EXPECT_EQ(0644u, st.st_mode & 0777);
}

TEST_F(PlatformTest, TextFileWriterReportsDiskFull) {
  // /dev/full fails every write with ENOSPC, as a full disk does; the
  // buffered data must not vanish silently.
  TextFileWriter writer;
  ASSERT_EQ(0, writer.OpenAppend("/dev/full"));
  // Write only buffers here, so it succeeds; the error can show only when the buffer is flushed.
  EXPECT_EQ(0, writer.Write("a line\r\n"));
  // Close flushes and must report the failed flush; 0 here would mean the line was lost without a
  // word.
  EXPECT_EQ(ENOSPC, writer.Close());

  ASSERT_EQ(0, writer.OpenAppend("/dev/full"));
  EXPECT_EQ(0, writer.Write("x"));
  // Sync forces the flush early and reports ENOSPC at once.
  EXPECT_EQ(ENOSPC, writer.Sync());
  // Once a flush has failed, the writer keeps reporting the error on later calls instead of
  // starting clean.
  EXPECT_EQ(ENOSPC, writer.Write("y"));
  EXPECT_EQ(ENOSPC, writer.Close());
}

TEST_F(PlatformTest, TextFileWriterReportsShortWrite) {
  // A file-size limit stops a write part of the way, and root cannot
  // bypass it. Run in a child so that the limit stays there.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // By default going past RLIMIT_FSIZE sends SIGXFSZ and kills the process; ignored, the write
    // returns short or fails with EFBIG instead.
    signal(SIGXFSZ, SIG_IGN);
    // A 1000-byte limit against a 5000-byte write: the write stops part of the way, and Close must
    // turn that into EFBIG.
    struct rlimit limit = {1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    TextFileWriter writer;
    // Distinct exit codes 1, 2 and 3 tell which step went wrong, since the child cannot report
    // through EXPECT.
    if (writer.Create(Sub("limited.txt")) != 0) _exit(2);
    if (writer.Write(std::string(5000, 'a')) != 0) _exit(3);
    _exit(writer.Close() == EFBIG ? 0 : 1);
  }
  int status = 0;
  // Waits for this child alone; WIFEXITED rejects a child that was killed by a signal, for
  // instance SIGXFSZ had the ignore not held.
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
}

// ---------------------------------------------------------------------------
// Directory search and attributes.

std::vector<std::string> SearchNames(const std::string& pattern, uint8_t mask) {
  // Drives First and then Next until a nonzero result, as callers iterate, and sorts the names
  // because readdir gives them in no fixed order.
  std::vector<std::string> names;
  DirSearch search;
  DirEntry entry;
  for (int rc = search.First(pattern, mask, &entry); rc == 0;
       rc = search.Next(&entry)) {
    names.push_back(entry.name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

DirEntry FindOne(const std::string& pattern) {
  DirSearch search;
  DirEntry entry;
  // kAllEntriesMask lets hidden entries and directories through, as DirSearchPatterns shows; the
  // pattern goes into the failure message so a failing case names itself.
  EXPECT_EQ(0, search.First(pattern, kAllEntriesMask, &entry)) << pattern;
  return entry;
}

// The seven files and one directory cover an upper-case name, a name without extension, a hidden
// name, a suffix of one and of two characters, and a name with two dots.
TEST_F(PlatformTest, DirSearchPatterns) {
  for (const char* name :
       {"a.pkt", "B.PKT", "noext", "b.su0", "b.su10", ".hidden", "c.tar.gz"}) {
    WriteFile(Sub(name), "x");
  }
  ASSERT_EQ(0, mkdir(Sub("sub").c_str(), 0755));
  using V = std::vector<std::string>;
  struct Case {
    const char* pattern;
    uint8_t mask;
    V names;
  } cases[] = {
      {"*.*", kAllEntriesMask,
       V{".", "..", ".hidden", "B.PKT", "a.pkt", "b.su0", "b.su10", "c.tar.gz",
         "noext", "sub"}},
      {"*", kAllEntriesMask,
       V{".", "..", ".hidden", "B.PKT", "a.pkt", "b.su0", "b.su10", "c.tar.gz",
         "noext", "sub"}},
      {"*.*", 0, V{"B.PKT", "a.pkt", "b.su0", "b.su10", "c.tar.gz", "noext"}},
      {"*.*", kAttrDirectory,
       V{"B.PKT", "a.pkt", "b.su0", "b.su10", "c.tar.gz", "noext", "sub"}},
      {"*.pkt", kAllEntriesMask, V{"B.PKT", "a.pkt"}},
      {"*.PkT", kAllEntriesMask, V{"B.PKT", "a.pkt"}},
      {"b.su?", kAllEntriesMask, V{"b.su0"}},
      {"B.SU??", kAllEntriesMask, V{"b.su10"}},
      {"noext.*", kAllEntriesMask, V{"noext"}},
      {"*.gz", kAllEntriesMask, V{"c.tar.gz"}},
      {"*.zip", kAllEntriesMask, V{}},
  };
  // Traced through the code: "*.*" matches "noext" through WildcardFits, which drops the ".*" and
  // retries "*". "." and ".." are directories whose names begin with a dot, so AttributesOf marks
  // them hidden; with mask 0 they drop out with ".hidden" and "sub", and with kAttrDirectory only
  // "sub" comes back. "b.su?" misses "b.su10" because ? takes one character, and "*.gz" matches
  // "c.tar.gz" by backtracking to the star.
  for (const Case& c : cases) {
    EXPECT_EQ(c.names, SearchNames(Sub(c.pattern), c.mask)) << c.pattern;
  }
}

// A pattern without wildcards takes the FindLiteral path: no directory is opened, and the entry
// reports the name as FindOnDisk found it.
TEST_F(PlatformTest, DirSearchLiteralNameInOtherCase) {
  WriteFile(Sub("Mail/0000ABCD.PKT"), "12345");
  DirEntry entry = FindOne(Sub("mail/0000abcd.pkt"));
  EXPECT_EQ("0000ABCD.PKT", entry.name);
  EXPECT_EQ(5, entry.size);
  EXPECT_EQ(kAttrArchive, entry.attributes);
  DirSearch search;
  // A DirSearch on which First was never called has no state, so Next returns ENOENT.
  EXPECT_NE(0, search.Next(&entry));
  // A literal name is looked up whole, so "0000abcd.pk" is no prefix match for "0000ABCD.PKT".
  EXPECT_NE(0, search.First(Sub("mail/0000abcd.pk"), kAllEntriesMask, &entry));
  // A relative pattern searches the current directory.
  ASSERT_EQ(0, SetCurrentDir(Sub("Mail")));
  EXPECT_EQ("0000ABCD.PKT", FindOne("0000abcd.pkt").name);
  // SplitPattern gives an empty directory here, which OpenDirectory opens as ".".
  EXPECT_EQ((std::vector<std::string>{".", "..", "0000ABCD.PKT"}),
            SearchNames("*.*", kAllEntriesMask));
}

// Attributes come from the name and the mode bits alone: a leading dot means hidden, a missing
// owner-write bit means read-only, even for root, who could still write the file.
TEST_F(PlatformTest, DirSearchAttributes) {
  WriteFile(Sub("plain"), "abc");
  WriteFile(Sub(".hidden"), "");
  WriteFile(Sub("ro"), "");
  ASSERT_EQ(0, chmod(Sub("ro").c_str(), 0444));
  ASSERT_EQ(0, mkdir(Sub("dir").c_str(), 0755));
  ASSERT_EQ(0, mkdir(Sub(".hdir").c_str(), 0755));
  struct Case {
    const char* name;
    uint8_t attributes;
  } cases[] = {
      {"plain", kAttrArchive},
      {".hidden", kAttrArchive | kAttrHidden},
      {"ro", kAttrArchive | kAttrReadOnly},
      {"dir", kAttrDirectory},
      {".hdir", kAttrDirectory | kAttrHidden},
      {".", kAttrDirectory | kAttrHidden},
  };
  for (const Case& c : cases) {
    // Each case is checked both through a directory search and through GetAttributes, which must
    // agree.
    EXPECT_EQ(c.attributes, FindOne(Sub(c.name)).attributes) << c.name;
    uint8_t attributes = 0;
    EXPECT_EQ(0, GetAttributes(Sub(c.name), &attributes)) << c.name;
    EXPECT_EQ(c.attributes, attributes) << c.name;
  }
  // A mask without the hidden bit hides hidden entries also when asked
  // for by name.
  DirSearch search;
  DirEntry entry;
  // MaskAllows with mask 0 rejects hidden and directory entries, but read-only and archive never
  // hide one, so "ro" is still found.
  EXPECT_NE(0, search.First(Sub(".hidden"), 0, &entry));
  EXPECT_NE(0, search.First(Sub("dir"), 0, &entry));
  EXPECT_EQ(0, search.First(Sub("ro"), 0, &entry));
}

TEST_F(PlatformTest, DirSearchMissingDirectory) {
  DirSearch search;
  DirEntry entry;
  // With wildcards, First opens the directory and returns the error of the failed open.
  EXPECT_NE(0, search.First(Sub("nodir/*.*"), kAllEntriesMask, &entry));
  // The failed First leaves state without an open directory, so Next returns ENOENT.
  EXPECT_NE(0, search.Next(&entry));
  search.Close();
  // Close resets the state and checks for it first, so a second call does nothing.
  search.Close();
  EXPECT_NE(0, search.First(Sub("nodir/x.pkt"), kAllEntriesMask, &entry));
  uint8_t attributes = 0;
  // The failure of FindOnDisk is returned unchanged, here ENOENT.
  EXPECT_EQ(ENOENT, GetAttributes(Sub("nodir"), &attributes));
}

TEST_F(PlatformTest, DirSearchTimeIsLocalModificationTime) {
  WriteFile(Sub("t.pkt"), "x");
  struct tm local = {};
  local.tm_year = 2021 - 1900;
  // tm_mon counts from 0, so 5 is June and the decoded month is 6.
  local.tm_mon = 5;
  local.tm_mday = 15;
  local.tm_hour = 13;
  local.tm_min = 45;
  // An even second, so it survives the halving of the packed format.
  local.tm_sec = 58;
  // -1 lets mktime decide whether daylight saving applies on that date, so the local fields
  // round-trip.
  local.tm_isdst = -1;
  time_t when = mktime(&local);
  struct timeval times[2] = {{when, 0}, {when, 0}};
  // utimes sets access and modification time; FillEntry packs st_mtime through localtime_r.
  ASSERT_EQ(0, utimes(Sub("t.pkt").c_str(), times));
  PackedTimeFields fields = DecodePackedTime(FindOne(Sub("t.pkt")).time);
  EXPECT_EQ(2021, fields.year);
  EXPECT_EQ(6, fields.month);
  EXPECT_EQ(15, fields.day);
  EXPECT_EQ(13, fields.hour);
  EXPECT_EQ(45, fields.minute);
  EXPECT_EQ(58, fields.second);
}

TEST(PackedTimeTest, EncodeAndDecode) {
  struct Case {
    PackedTimeFields fields;
    uint32_t packed;
  } cases[] = {
      {{1980, 1, 1, 0, 0, 0}, 0x00210000},
      {{2021, 6, 15, 13, 45, 58},
       (41u << 25) | (6u << 21) | (15u << 16) | (13u << 11) | (45u << 5) | 29u},
      {{2107, 12, 31, 23, 59, 58},
       (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) |
           29u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.packed, EncodePackedTime(c.fields)) << c.fields.year;
    PackedTimeFields back = DecodePackedTime(c.packed);
    EXPECT_EQ(c.fields.year, back.year);
    EXPECT_EQ(c.fields.month, back.month);
    EXPECT_EQ(c.fields.day, back.day);
    EXPECT_EQ(c.fields.hour, back.hour);
    EXPECT_EQ(c.fields.minute, back.minute);
    EXPECT_EQ(c.fields.second, back.second);
  }
  // Odd seconds lose their last bit; a year before 1980 does not wrap.
  EXPECT_EQ(58,
            DecodePackedTime(EncodePackedTime({2000, 1, 1, 0, 0, 59})).second);
  // Traced: 59 / 2 is 29, which decodes as 58; 1970 - 1980 is -10, which Clamp raises to 0.
  EXPECT_EQ(1980,
            DecodePackedTime(EncodePackedTime({1970, 1, 1, 0, 0, 0})).year);
}

// ---------------------------------------------------------------------------
// Full paths, directories, removing and renaming.

TEST_F(PlatformTest, FullPath) {
  // Made current first so that the expected values can be built from what GetCurrentDir reports.
  ASSERT_EQ(0, SetCurrentDir(dir_.path()));
  std::string cwd;
  ASSERT_EQ(0, GetCurrentDir(&cwd));
  struct Case {
    std::string path;
    std::string full;
  } cases[] = {
      {"", cwd},
      {".", cwd},
      {"./", cwd},
      {"mail/in", cwd + "/mail/in"},
      {"Mail/IN/", cwd + "/Mail/IN"},
      {"a/../b", cwd + "/b"},
      {"a/./b/./", cwd + "/a/b"},
      {"..", cwd.substr(0, cwd.rfind('/'))},
      {"/", "/"},
      {"//", "/"},
      {"/..", "/"},
      {"/../../x", "/x"},
      {"/a/b/", "/a/b"},
      {"//a//b", "/a/b"},
      {"/a/./b/../c", "/a/c"},
      {"/a:b/c.d", "/a:b/c.d"},
      {"/fido/mail/../../..", "/"},
  };
  // Traced through FullPath: an empty part and "." are dropped, ".." pops the last part and does
  // nothing once none are left, so "/fido/mail/../../.." ends with no parts and gives "/"; a colon
  // is an ordinary character.
  for (const Case& c : cases) {
    EXPECT_EQ(c.full, FullPath(c.path)) << "'" << c.path << "'";
  }
}

TEST_F(PlatformTest, CurrentDirectoryInOtherCase) {
  ASSERT_EQ(0, mkdir(Sub("Unpack").c_str(), 0755));
  // SetCurrentDir resolves the name through FindOnDisk before chdir, so "UNPACK" reaches "Unpack".
  ASSERT_EQ(0, SetCurrentDir(Sub("UNPACK")));
  std::string cwd;
  ASSERT_EQ(0, GetCurrentDir(&cwd));
  // The kernel reports the directory as it is spelt on disk.
  EXPECT_EQ("Unpack", cwd.substr(cwd.rfind('/') + 1));
  // The lookup's ENOENT is returned as it is, before chdir is tried.
  EXPECT_EQ(ENOENT, SetCurrentDir(Sub("nothere")));
}

TEST_F(PlatformTest, CreateDir) {
  EXPECT_EQ(0, CreateDir(Sub("new")));
  uint8_t attributes = 0;
  ASSERT_EQ(0, GetAttributes(Sub("new"), &attributes));
  EXPECT_EQ(kAttrDirectory, attributes);
  // CreateDir returns the errno of mkdir: EEXIST for an existing name, ENOENT for a missing
  // parent.
  EXPECT_EQ(EEXIST, CreateDir(Sub("new")));
  EXPECT_EQ(ENOENT, CreateDir(Sub("missing/child")));
}

TEST_F(PlatformTest, RemoveFile) {
  WriteFile(Sub("Bundle.SU0"), "x");
  // Removal takes exactly the name given; the name on disk is the caller's
  // to find.
  EXPECT_EQ(ENOENT, RemoveFile(Sub("bundle.su0")));
  EXPECT_TRUE(testing::Exists(Sub("Bundle.SU0")));
  EXPECT_EQ(0, RemoveFile(NameOnDisk(Sub("bundle.su0"))));
  EXPECT_FALSE(testing::Exists(Sub("Bundle.SU0")));
  EXPECT_EQ(ENOENT, RemoveFile(Sub("Bundle.SU0")));
  ASSERT_EQ(0, mkdir(Sub("dir").c_str(), 0755));
  // unlink refuses a directory; only a nonzero result is checked, because the exact errno is not
  // fixed here.
  EXPECT_NE(0, RemoveFile(Sub("dir")));
  EXPECT_TRUE(testing::Exists(Sub("dir")));
}

TEST_F(PlatformTest, ListedEntryThatHasGoneIsNeverAnotherCaseVariant) {
  // Two bundles that differ only in case, as two runs at once may list
  // them: once one has gone, removing or renaming it again fails and
  // leaves the other alone.
  WriteFile(Sub("x.mo0"), "lower");
  WriteFile(Sub("X.MO0"), "upper");
  // On a file system that tells case apart, both names exist as two files.
  ASSERT_EQ(0, RemoveFile(Sub("x.mo0")));
  EXPECT_EQ(ENOENT, RemoveFile(Sub("x.mo0")));
  // RenameFile first does lstat on the exact source name, so a name that has gone fails there and
  // never reaches the other case.
  EXPECT_EQ(ENOENT, RenameFile(Sub("x.mo0"), Sub("x.bad")));
  EXPECT_EQ(std::vector<std::string>{"X.MO0"}, testing::ListDir(dir_.path()));
  EXPECT_EQ("upper", ReadFile(Sub("X.MO0")));
}

TEST_F(PlatformTest, RenameFileMovesAndNeverReplaces) {
  WriteFile(Sub("a.su0"), "bundle");
  // The source is not looked up in another case: the lstat of "A.SU0" fails.
  EXPECT_EQ(ENOENT, RenameFile(Sub("A.SU0"), Sub("a.bad")));
  EXPECT_EQ(0, RenameFile(Sub("a.su0"), Sub("a.bad")));
  EXPECT_EQ("bundle", ReadFile(Sub("a.bad")));
  EXPECT_FALSE(testing::Exists(Sub("a.su0")));
  // The renamed-away source is gone, and nothing is created under the new name.
  EXPECT_EQ(ENOENT, RenameFile(Sub("a.su0"), Sub("c.bad")));
  EXPECT_FALSE(testing::Exists(Sub("c.bad")));

  struct Case {
    const char* target;  // holds "old"
    const char* to;
  } cases[] = {{"b.bad", "b.bad"}, {"B.BAD", "b.bad"}, {"b.bad", "B.Bad"}};
  for (const Case& c : cases) {
    WriteFile(Sub("src"), "new");
    WriteFile(Sub(c.target), "old");
    EXPECT_EQ(EEXIST, RenameFile(Sub("src"), Sub(c.to))) << c.to;
    EXPECT_EQ("new", ReadFile(Sub("src"))) << c.to;
    EXPECT_EQ("old", ReadFile(Sub(c.target))) << c.to;
    std::vector<std::string> names = {c.target, "a.bad", "src"};
    std::sort(names.begin(), names.end());
    // The listing also shows that no hard link was left behind.
    EXPECT_EQ(names, testing::ListDir(dir_.path())) << c.to;
    // Removed so that the next case starts with only "a.bad" and the new "src".
    ASSERT_EQ(0, unlink(Sub(c.target).c_str()));
  }
}

TEST_F(PlatformTest, RenameFileChangesCaseOfTheSameFile) {
  // On a file system that ignores case, the file itself is no obstacle to
  // a change of its case.
  WriteFile(Sub("PKT.TMP"), "data");
  // FindOnDisk finds "PKT.TMP", which differs from the target but is the same device and inode as
  // the source, so the rename goes ahead.
  EXPECT_EQ(0, RenameFile(Sub("PKT.TMP"), Sub("pkt.tmp")));
  // A single entry shows that no second link survived the rename.
  EXPECT_EQ(std::vector<std::string>{"pkt.tmp"}, testing::ListDir(dir_.path()));
  EXPECT_EQ("data", ReadFile(Sub("pkt.tmp")));
}

TEST_F(PlatformTest, ReplaceFile) {
  WriteFile(Sub("flow.tmp"), "new");
  WriteFile(Sub("0001.FLO"), "old");
  // ReplaceFile renames onto NameOnDisk of the target, so the existing "0001.FLO" is replaced and
  // keeps its case.
  EXPECT_EQ(0, ReplaceFile(Sub("flow.tmp"), Sub("0001.flo")));
  EXPECT_EQ(std::vector<std::string>{"0001.FLO"},
            testing::ListDir(dir_.path()));
  EXPECT_EQ("new", ReadFile(Sub("0001.FLO")));
  WriteFile(Sub("flow.tmp"), "fresh");
  EXPECT_EQ(0, ReplaceFile(Sub("flow.tmp"), Sub("0002.flo")));
  // Where no name in any case exists, NameOnDisk keeps the given name.
  EXPECT_EQ("fresh", ReadFile(Sub("0002.flo")));
  // The source was used up by the rename before, so rename reports ENOENT.
  EXPECT_EQ(ENOENT, ReplaceFile(Sub("flow.tmp"), Sub("0003.flo")));
}

TEST_F(PlatformTest, CreateFileExclusive) {
  EXPECT_EQ(0, CreateFileExclusive(Sub("0001.bsy")));
  EXPECT_EQ("", ReadFile(Sub("0001.bsy")));
  // Never truncates: neither the same name nor another case of it.
  WriteFile(Sub("0002.bsy"), "flag of another program");
  WriteFile(Sub("0003.BSY"), "upper-case flag");
  // FindOnDisk runs before open, so a name in another case counts as existing; O_EXCL still guards
  // the exact name.
  EXPECT_EQ(EEXIST, CreateFileExclusive(Sub("0002.bsy")));
  EXPECT_EQ(EEXIST, CreateFileExclusive(Sub("0003.bsy")));
  EXPECT_EQ("flag of another program", ReadFile(Sub("0002.bsy")));
  EXPECT_EQ("upper-case flag", ReadFile(Sub("0003.BSY")));
  EXPECT_EQ((std::vector<std::string>{"0001.bsy", "0002.bsy", "0003.BSY"}),
            testing::ListDir(dir_.path()));
  // The lookup fails, then open with O_CREAT fails on the missing directory and returns its
  // ENOENT.
  EXPECT_EQ(ENOENT, CreateFileExclusive(Sub("nodir/0004.bsy")));
}

TEST_F(PlatformTest, PathsResolveOtherCasePerComponent) {
  WriteFile(Sub("Out/OUTBOUND.00A/139C0002.CSY"), "");
  uint8_t attributes = 0;
  EXPECT_EQ(0,
            GetAttributes(Sub("out/outbound.00a/139c0002.csy"), &attributes));
  // Each component of the lower-case path is found in its other case, down to the file.
  EXPECT_EQ(kAttrArchive, attributes);
  // A trailing slash still names the directory.
  EXPECT_EQ(0, GetAttributes(Sub("out/outbound.00a/"), &attributes));
  EXPECT_EQ(kAttrDirectory, attributes);
  // One component that exists in no case makes the whole path fail.
  EXPECT_NE(0,
            GetAttributes(Sub("out/outbound.00b/139c0002.csy"), &attributes));
  // New files are created under the name given, in the directory named.
  EXPECT_NE(0, CreateFileExclusive(Sub("out/outbound.00a/139c0002.csy")));
  WriteFile(Sub("out/outbound.00a/139c0002.bsy"), "");
  EXPECT_TRUE(testing::Exists(Sub("out/outbound.00a/139c0002.bsy")));
}

TEST_F(PlatformTest, EveryOperationFindsOtherCaseInEveryComponent) {
  // Absolute paths, and a relative one for which no remembered listing is
  // used.
  ASSERT_EQ(0, SetCurrentDir(dir_.path()));
  // Sub("") is the absolute directory and the empty base is relative to it, as it was made current
  // above.
  for (std::string base : {Sub(""), std::string("")}) {
    SCOPED_TRACE("base '" + base + "'");
    WriteFile(Sub("Out/OUTBOUND.00A/139C0002.FLO"), "^a\r\n");
    const std::string flow = base + "out/outbound.00a/139c0002.flo";
    TextFileReader reader;
    ASSERT_EQ(0, reader.Open(flow));
    std::string line;
    ASSERT_TRUE(reader.ReadLine(&line));
    EXPECT_EQ("^a", line);
    reader.Close();
    TextFileWriter writer;
    ASSERT_EQ(0, writer.OpenAppend(flow));
    EXPECT_EQ(0, writer.Write("^b\r\n"));
    EXPECT_EQ(0, writer.Close());
    ByteFile file;
    EXPECT_EQ(0, file.Open(flow, ByteFile::Mode::kReadShared));
    file.Close();
    DirSearch search;
    DirEntry entry;
    ASSERT_EQ(0, search.First(flow, kAllEntriesMask, &entry));
    EXPECT_EQ("139C0002.FLO", entry.name);
    // Eight bytes: "^a\r\n" written first and "^b\r\n" appended, so OpenAppend kept the old
    // contents.
    EXPECT_EQ(8, entry.size);
    EXPECT_EQ(base + "Out/OUTBOUND.00A/139C0002.FLO", NameOnDisk(flow));
    // Renaming takes the source name exactly, so the lower-case spelling fails with ENOENT.
    EXPECT_EQ(ENOENT, RenameFile(flow, base + "Out/OUTBOUND.00A/139c0002.tmp"));
    EXPECT_EQ(0, RenameFile(NameOnDisk(flow),
                            base + "Out/OUTBOUND.00A/139c0002.tmp"));
    EXPECT_EQ(ENOENT, RemoveFile(base + "out/OUTBOUND.00a/139C0002.TMP"));
    EXPECT_EQ(0,
              RemoveFile(NameOnDisk(base + "out/OUTBOUND.00a/139C0002.TMP")));
    // The listing is empty, so the remove hit the renamed file and nothing else.
    EXPECT_EQ(std::vector<std::string>{},
              testing::ListDir(Sub("Out/OUTBOUND.00A")));
    EXPECT_EQ(ENOENT, RemoveFile(flow));
    EXPECT_EQ(ENOENT, file.Open(flow, ByteFile::Mode::kReadShared));
    // The directories are removed so the next base starts from nothing.
    ASSERT_EQ(0, rmdir(Sub("Out/OUTBOUND.00A").c_str()));
    ASSERT_EQ(0, rmdir(Sub("Out").c_str()));
  }
}

// Where both cases of a file exist, as in "outbound.002", the exact spelling wins; a component
// that exists in no case is kept as given, and so is all that follows it.
TEST_F(PlatformTest, NameOnDiskTakesEachExistingComponentAsOnDisk) {
  WriteFile(Sub("Out/OUTBOUND.001/139C0002.FLO"), "");
  WriteFile(Sub("Out/outbound.002/139c0002.flo"), "");
  WriteFile(Sub("Out/outbound.002/139C0002.FLO"), "");
  ASSERT_EQ(0, SetCurrentDir(dir_.path()));
  struct Case {
    const char* path;
    const char* on_disk;
  } cases[] = {
      {"out/outbound.001/139c0002.flo", "Out/OUTBOUND.001/139C0002.FLO"},
      {"out/outbound.001/139c0002.bsy", "Out/OUTBOUND.001/139c0002.bsy"},
      {"out/outbound.001/", "Out/OUTBOUND.001/"},
      {"out//outbound.001/139C0002.flo", "Out//OUTBOUND.001/139C0002.FLO"},
      {"out/outbound.003/139c0002.flo", "Out/outbound.003/139c0002.flo"},
      {"Out/outbound.002/139c0002.flo", "Out/outbound.002/139c0002.flo"},
      {"Out/outbound.002/139C0002.FLO", "Out/outbound.002/139C0002.FLO"},
      {"out/./OUTBOUND.002/../Outbound.001",
       "Out/./outbound.002/../OUTBOUND.001"},
      {"new/dir/file", "new/dir/file"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.on_disk, NameOnDisk(c.path)) << c.path;
    // The same mapping must hold with an absolute prefix, which itself stays as given.
    EXPECT_EQ(Sub("") + c.on_disk, NameOnDisk(Sub("") + c.path)) << c.path;
  }
  EXPECT_EQ("/", NameOnDisk("/"));
}

TEST_F(PlatformTest, DanglingLinkIsANameButNoFile) {
  ASSERT_EQ(0, symlink(Sub("nowhere").c_str(), Sub("Gone.FLO").c_str()));
  uint8_t attributes = 0;
  // lstat finds the link, but GetAttributes follows it, and the stat of the missing target fails.
  EXPECT_NE(0, GetAttributes(Sub("gone.flo"), &attributes));
  // The link's own name is taken, so an exclusive create refuses and does not create the target
  // through the link.
  EXPECT_EQ(EEXIST, CreateFileExclusive(Sub("gone.flo")));
  DirSearch search;
  DirEntry entry;
  // FollowLink keeps the link's own stat when its target is missing, so the search still lists it.
  ASSERT_EQ(0, search.First(Sub("gone.flo"), kAllEntriesMask, &entry));
  EXPECT_EQ("Gone.FLO", entry.name);
  TextFileWriter writer;
  EXPECT_EQ(ENOENT, writer.OpenAppend(Sub("gone.flo")));
  // The failed append created no file at the link's target.
  EXPECT_FALSE(testing::Exists(Sub("nowhere")));
  EXPECT_EQ(Sub("Gone.FLO"), NameOnDisk(Sub("gone.flo")));
}

// ---------------------------------------------------------------------------
// Byte files.

TEST_F(PlatformTest, ByteFileErrorCodes) {
  ByteFile file;
  EXPECT_EQ(ENOENT, file.Open(Sub("none"), ByteFile::Mode::kReadShared));
  EXPECT_FALSE(file.IsOpen());
  char byte;
  int32_t got = 0;
  // Reading with no open file gives EBADF, not a crash or a zero-byte read.
  EXPECT_EQ(EBADF, file.ReadAt(0, &byte, 1, &got));
  WriteFile(Sub("b.su0"), "x");
  ASSERT_EQ(0, file.Open(Sub("b.su0"), ByteFile::Mode::kReadShared));
  // A negative offset is rejected as EINVAL before any read.
  EXPECT_EQ(EINVAL, file.ReadAt(-1, &byte, 1, &got));
}

using testing::HoldFileOpen;
using testing::StopProcess;

// A local ByteFile, so every check begins with a fresh object.
bool OpensExclusive(const std::string& path) {
  ByteFile file;
  return file.Open(path, ByteFile::Mode::kReadWriteExclusive) == 0;
}

TEST_F(PlatformTest, ByteFileExclusiveFailsWhileAnotherProcessHasItOpen) {
  std::string path = Sub("0000ABCD.PKT");
  WriteFile(path, "packet");
  EXPECT_TRUE(OpensExclusive(path));
  // Every access mode of another process blocks exclusive use, whatever it does with the file.
  for (int flags : {O_RDONLY, O_WRONLY, O_RDWR}) {
    pid_t holder = HoldFileOpen(path, flags);
    ASSERT_GT(holder, 0);
    EXPECT_FALSE(OpensExclusive(path)) << flags;
    // The other-case spelling reaches the same file and is blocked too.
    EXPECT_FALSE(OpensExclusive(Sub("0000abcd.pkt"))) << flags;
    StopProcess(holder);
    EXPECT_TRUE(OpensExclusive(path)) << flags;
  }
  // A shared reader in this process conflicts as well.
  ByteFile reader;
  ASSERT_EQ(0, reader.Open(path, ByteFile::Mode::kReadShared));
  EXPECT_FALSE(OpensExclusive(path));
  reader.Close();
  EXPECT_TRUE(OpensExclusive(path));
  // The exclusive opens in between left the contents untouched.
  EXPECT_EQ("packet", ReadFile(path));
}

TEST_F(PlatformTest, DirectoriesAreNoFilesToOpen) {
  ASSERT_EQ(0, mkdir(Sub("Dir").c_str(), 0755));
  EXPECT_FALSE(OpensExclusive(Sub("dir")));
  ByteFile file;
  // Directories are refused with EISDIR by every way of opening a file, also when named in another
  // case.
  EXPECT_EQ(EISDIR, file.Open(Sub("dir"), ByteFile::Mode::kReadShared));
  EXPECT_FALSE(file.IsOpen());
  TextFileReader reader;
  EXPECT_EQ(EISDIR, reader.Open(Sub("dir")));
  TextFileWriter writer;
  EXPECT_EQ(EISDIR, writer.OpenAppend(Sub("dir")));
  EXPECT_EQ(EISDIR, writer.Create(Sub("Dir")));
}

// Only root can become another user.
const char kNeedsRoot[] = "needs root, to run a child as the user nobody";

// Runs `body` in a child process as the user nobody, so that file
// permissions count and file leases of root's files are refused; the result
// is the child's exit code.
template <typename Body>
int RunAsNobody(Body body) {
  pid_t pid = fork();
  if (pid == 0) {
    // setgroups must come while still root, and setgid before setuid, since once the user id is
    // dropped neither call is allowed.
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 ||
        setuid(65534) != 0) {
      // 99 marks a failed switch of user, apart from any code the body returns.
      _exit(99);
    }
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal is reported as 128 plus its number, as a shell does, so it cannot
  // look like a success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(PlatformTest, ByteFileExclusiveWithoutLeasesScansProcesses) {
  if (geteuid() != 0) GTEST_SKIP() << kNeedsRoot;
  // nobody may not take a lease on root's file, so the lock test falls back
  // to looking for other descriptors of the file.
  ASSERT_EQ(0, chmod(dir_.path().c_str(), 0777));
  std::string path = Sub("shared.pkt");
  WriteFile(path, "x");
  ASSERT_EQ(0, chmod(path.c_str(), 0666));
  // Return codes 1 to 4 say which step failed: free at first, holder started, locked while held,
  // free again.
  int rc = RunAsNobody([&path]() {
    if (!OpensExclusive(path)) return 1;
    pid_t holder = HoldFileOpen(path, O_RDONLY);
    if (holder <= 0) return 2;
    bool locked = !OpensExclusive(path);
    StopProcess(holder);
    if (!locked) return 3;
    return OpensExclusive(path) ? 0 : 4;
  });
  EXPECT_EQ(0, rc);
}

// A watch tells a file another process has open, notices a process that
// opens it while the watch lasts (and lets that process go on at once), and
// says where it cannot tell: a file of another owner without CAP_LEASE.
TEST_F(PlatformTest, UpdateWatchTellsOpenersBeforeAndDuring) {
  const std::string path = Sub("b09d72d7.mo0");
  WriteFile(path, "bundle");
  int error = 0;
  UpdateWatch watch;
  ASSERT_EQ(WatchStart::kWatching, watch.Begin(path, &error));
  // No other process has opened the file yet.
  EXPECT_FALSE(watch.Opened());
  pid_t holder = HoldFileOpen(path, O_RDONLY);  // returns once it has it
  ASSERT_GT(holder, 0);
  // HoldFileOpen returns only once the holder has the file, so the opening has happened by this
  // check.
  EXPECT_TRUE(watch.Opened());
  watch.End();
  // Begin on a file that another process already has open reports kInUse instead of watching.
  EXPECT_EQ(WatchStart::kInUse, watch.Begin(path, &error));
  StopProcess(holder);
  ASSERT_EQ(WatchStart::kWatching, watch.Begin(path, &error));
  EXPECT_FALSE(watch.Opened());
  watch.End();
  // The watches did not change the file.
  EXPECT_EQ("bundle", ReadFile(path));

  // Another user may not take a lease on the file: only root can try it.
  if (geteuid() != 0) return;
  ASSERT_EQ(0, chmod(dir_.path().c_str(), 0777));
  ASSERT_EQ(0, chmod(path.c_str(), 0666));
  const int rc = RunAsNobody([&path]() {
    int why = 0;
    UpdateWatch other;
    return other.Begin(path, &why) == WatchStart::kCannotTell && why != 0 ? 0
                                                                          : 1;
  });
  EXPECT_EQ(0, rc);
}

TEST_F(PlatformTest, ByteFileExclusiveFailsForUnwritableFile) {
  if (geteuid() != 0) GTEST_SKIP() << kNeedsRoot;
  ASSERT_EQ(0, chmod(dir_.path().c_str(), 0755));
  std::string path = Sub("readonly.pkt");
  WriteFile(path, "x");
  // 0444 lets nobody read the file but not write it.
  ASSERT_EQ(0, chmod(path.c_str(), 0444));
  int rc = RunAsNobody([&path]() {
    ByteFile file;
    if (file.Open(path, ByteFile::Mode::kReadShared) != 0) return 1;
    file.Close();
    // Exclusive mode needs write access, so it fails with EACCES rather than a lock error.
    return file.Open(path, ByteFile::Mode::kReadWriteExclusive) == EACCES ? 0
                                                                          : 2;
  });
  EXPECT_EQ(0, rc);
}

// ---------------------------------------------------------------------------
// Child programs.

TEST_F(PlatformTest, CommandInterpreter) {
  {
    ScopedEnv comspec("COMSPEC", nullptr);
    EXPECT_EQ("/bin/sh", CommandInterpreter());
  }
  {
    // An empty COMSPEC counts as unset, because EnvironmentValue returns "" for both.
    ScopedEnv comspec("COMSPEC", "");
    EXPECT_EQ("/bin/sh", CommandInterpreter());
  }
  {
    ScopedEnv comspec("COMSPEC", "/bin/bash");
    EXPECT_EQ("/bin/bash", CommandInterpreter());
  }
}

// The shell gives 127 for a command it cannot find; `kill $$` kills the shell itself, so a death
// by signal must come back as 128 plus the signal: 137 for 9, 143 for 15.
TEST_F(PlatformTest, RunChildProgramExitCodes) {
  struct Case {
    const char* command;
    int exit_code;
  } cases[] = {
      {"exit 0", 0},
      {"true", 0},
      {"exit 3", 3},
      {"exit 255", 255},
      {"kill -9 $$", 137},
      {"kill -TERM $$", 143},
      {"no_such_program_anywhere 2>/dev/null", 127},
  };
  for (const Case& c : cases) {
    int exit_code = -1;
    EXPECT_EQ(0, RunChildProgram("/bin/sh", c.command, &exit_code))
        << c.command;
    EXPECT_EQ(c.exit_code, exit_code) << c.command;
  }
}

TEST_F(PlatformTest, RunChildProgramMissingInterpreter) {
  ScopedEnv comspec("COMSPEC", "/nonexistent");
  int exit_code = -1;
  // A program that cannot be started gives the start error as the result, not an exit code.
  EXPECT_EQ(ENOENT,
            RunChildProgram(CommandInterpreter(), "exit 0", &exit_code));
  EXPECT_EQ(ENOENT, RunChildProgram("", "exit 0", &exit_code));
  // An interpreter that is not executable fails to start as well.
  WriteFile(Sub("noexec"), "#!/bin/sh\n");
  EXPECT_EQ(EACCES, RunChildProgram(Sub("noexec"), "exit 0", &exit_code));
  // After a failed start the exit code is left untouched.
  EXPECT_EQ(-1, exit_code);
}

TEST_F(PlatformTest, RunChildProgramBareNameUsesPath) {
  int exit_code = -1;
  // A bare name is looked up along PATH.
  EXPECT_EQ(0, RunChildProgram("sh", "exit 4", &exit_code));
  EXPECT_EQ(4, exit_code);
  // Never a program of that name in the current directory.
  WriteFile(Sub("fakesh"), "#!/bin/sh\nexit 9\n");
  ASSERT_EQ(0, chmod(Sub("fakesh").c_str(), 0755));
  ASSERT_EQ(0, SetCurrentDir(dir_.path()));
  // The current directory is not searched, so "fakesh" is not found there.
  EXPECT_EQ(ENOENT, RunChildProgram("fakesh", "exit 0", &exit_code));
  // A name with a slash runs directly, and its own exit code, 9, comes back.
  EXPECT_EQ(0, RunChildProgram("./fakesh", "exit 0", &exit_code));
  EXPECT_EQ(9, exit_code);
}

TEST_F(PlatformTest, RunChildProgramRunsInCurrentDirectoryAndEnvironment) {
  ASSERT_EQ(0, mkdir(Sub("unpack").c_str(), 0755));
  ASSERT_EQ(0, SetCurrentDir(Sub("unpack")));
  std::string cwd;
  ASSERT_EQ(0, GetCurrentDir(&cwd));
  ScopedEnv marker("BUNDOR_CHILD_MARKER", "seen");
  int exit_code = -1;
  ASSERT_EQ(0, RunChildProgram("/bin/sh",
                               "pwd > where.txt; echo $BUNDOR_CHILD_MARKER "
                               "> env.txt",
                               &exit_code));
  EXPECT_EQ(0, exit_code);
  // The child starts in this process's current directory, and inherits the environment, with the
  // marker set just before.
  EXPECT_EQ(cwd + "\n", ReadFile(Sub("unpack/where.txt")));
  EXPECT_EQ("seen\n", ReadFile(Sub("unpack/env.txt")));
}

TEST_F(PlatformTest, RunChildProgramInheritsNoOpenFiles) {
  WriteFile(Sub("bundle.su0"), "x");
  ByteFile file;
  ASSERT_EQ(0, file.Open(Sub("bundle.su0"), ByteFile::Mode::kReadShared));
  TextFileReader reader;
  ASSERT_EQ(0, reader.Open(Sub("bundle.su0")));
  // The child lists its open descriptors other than 0, 1, 2 and the one
  // ls itself uses to read the directory.
  std::string command = "ls -l /proc/self/fd/ > " + Sub("fds.txt");
  int exit_code = -1;
  ASSERT_EQ(0, RunChildProgram("/bin/sh", command, &exit_code));
  EXPECT_EQ(std::string::npos, ReadFile(Sub("fds.txt")).find("bundle.su0"));
}

TEST_F(PlatformTest, ChildGetsDefaultSignalActions) {
  // Ignored and handled signals of this process must not stay ignored in
  // the archiver: a terminal's Ctrl-C has to reach it.
  PlatformInit(0, nullptr);
  struct sigaction old_int;
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(0, sigaction(SIGINT, &ignore, &old_int));
  struct Case {
    const char* command;
    int exit_code;
  } cases[] = {
      {"kill -INT $$; exit 0", 128 + SIGINT},
      {"kill -IO $$; exit 0", 128 + SIGIO},
      {"kill -HUP $$; exit 0", 128 + SIGHUP},
  };
  for (const Case& c : cases) {
    int exit_code = -1;
    EXPECT_EQ(0, RunChildProgram("/bin/sh", c.command, &exit_code));
    EXPECT_EQ(c.exit_code, exit_code) << c.command;
  }
  // Puts back the SIGINT action so that later tests are not run with it ignored.
  sigaction(SIGINT, &old_int, nullptr);
}

TEST(QuoteForInterpreterTest, Table) {
  struct Case {
    std::string value;
    std::string quoted;
  } cases[] = {
      {"0000abcd.pkt", "0000abcd.pkt"},
      {"/var/spool/ftn/out/02bc0001.su0", "/var/spool/ftn/out/02bc0001.su0"},
      {"A-Z_a+z,0:9@x=y", "A-Z_a+z,0:9@x=y"},
      {"", "''"},
      {"*.pkt", "'*.pkt'"},
      {"a b", "'a b'"},
      {"it's", "'it'\\''s'"},
      {"'", "''\\'''"},
      {"x;rm -rf ~", "'x;rm -rf ~'"},
      {"$(id)`id`", "'$(id)`id`'"},
      {"a\nb", "'a\nb'"},
      {"\\", "'\\'"},
  };
  for (const Case& c : cases) {
    std::string quoted = "junk";
    EXPECT_TRUE(QuoteForInterpreter(c.value, &quoted)) << c.value;
    EXPECT_EQ(c.quoted, quoted) << c.value;
  }
}

TEST_F(PlatformTest, QuotedValuesReachTheProgramAsOneWord) {
  const std::string values[] = {
      "plain.pkt",
      "",
      "a b",
      "it's",
      "x;touch pwned",
      "$(touch pwned)",
      "`touch pwned`",
      "-rf",
      "tab\there",
      "new\nline",
      "'\"'\"",
      "*",
      "~",
      "a\\b",
      "%a",
  };
  ASSERT_EQ(0, SetCurrentDir(dir_.path()));
  for (const std::string& value : values) {
    std::string quoted;
    ASSERT_TRUE(QuoteForInterpreter(value, &quoted));
    int exit_code = -1;
    // The trailing ": " command makes the shell's last status 0 whatever printf returned.
    ASSERT_EQ(
        0, RunChildProgram(
               "/bin/sh",
               "printf '%s|%s' \"$#\" " + quoted + " > out.txt; :", &exit_code))
        << value;
    // printf with one argument: the count is of the sh -c positional
    // parameters (none); the word after the format is the value itself.
    EXPECT_EQ("0|" + value, ReadFile(Sub("out.txt"))) << value;
    EXPECT_FALSE(testing::Exists(Sub("pwned"))) << value;
  }
}

// ---------------------------------------------------------------------------
// Start-up, console, environment, clock, interrupts, heap.

// PlatformInit changes how the whole process takes signals, and an
// interrupt it records stays for the rest of the process: each case runs
// in a child of its own, so that no later test inherits either.
void InitWithWords() {
  // The platform keeps the words for the whole run, as main's are.
  static char arg0[] = "/usr/bin/bundor";
  // Static because the platform keeps argv for the whole run, as main's own words are; arrays on
  // the stack would be gone after this function.
  static char arg1[] = "-Cfile.ctl";
  static char arg2[] = "PACK";
  static char* argv[] = {arg0, arg1, arg2, nullptr};
  // The count of 3 does not include the null that ends argv, as with main.
  PlatformInit(3, argv);
}

TEST(PlatformInitTest, Arguments) {
  // EXPECT_EXIT runs the body in a child, so the signal handlers PlatformInit installs stay out of
  // this process.
  EXPECT_EXIT(
      {
        InitWithWords();
        const bool words = ArgumentCount() == 2 &&
                           ArgumentText(1) == "-Cfile.ctl" &&
                           ArgumentText(2) == "PACK" &&
                           ArgumentText(3).empty() && ArgumentText(-1).empty();
        std::exit(words ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(PlatformInitTest, InterruptsAreRecordedAndTheProgramGoesOn) {
  struct Case {
    int signal_number;
    bool stops;  // whether the run is asked to stop
  } cases[] = {{SIGINT, true}, {SIGTERM, true}, {SIGHUP, true}, {SIGIO, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(strsignal(c.signal_number));
    EXPECT_EXIT(
        {
          InitWithWords();
          if (InterruptRequested()) std::exit(2);
          raise(c.signal_number);
          // Still here: the signal was caught or ignored, not fatal.
          std::exit(InterruptRequested() == c.stops ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

TEST(PlatformInitTest, ProgramPathIsThisProgram) {
  // The path comes from /proc/self/exe when that can be read, and is absolute.
  std::string path = ProgramPath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ('/', path[0]);
  EXPECT_EQ("platform_test", path.substr(path.rfind('/') + 1));
}

TEST(EnvironmentTest, ValueIgnoresCaseOfName) {
  ScopedEnv var("BUNDOR_TEST_VAR", "Value With Spaces");
  EXPECT_EQ("Value With Spaces", EnvironmentValue("BUNDOR_TEST_VAR"));
  // An exact getenv fails for the lower-case name; the scan of environ then finds the entry by
  // comparing names without case.
  EXPECT_EQ("Value With Spaces", EnvironmentValue("bundor_test_var"));
  EXPECT_EQ("", EnvironmentValue("BUNDOR_TEST_VAR_NOT_SET"));
  ScopedEnv empty("BUNDOR_EMPTY_VAR", "");
  // A set but empty variable and a missing one both give "".
  EXPECT_EQ("", EnvironmentValue("BUNDOR_EMPTY_VAR"));
}

// Runs `body` in a child whose standard output goes to a pipe; gives what
// it wrote and its exit code.
template <typename Body>
std::string CaptureOutput(Body body, int* exit_code) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return "";
  // What the test program still buffers would reach the pipe at the
  // child's exit.
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    // The pipe becomes the child's standard output, and both pipe ends are closed so that only
    // descriptor 1 refers to it.
    dup2(pipe_fds[1], 1);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    body();
    // Reached only if the body returned without exiting; 100 tells that apart from the body's own
    // codes.
    _exit(100);
  }
  // The parent must close its write end, or read would never see end of file after the child
  // exits.
  close(pipe_fds[1]);
  std::string out;
  char buffer[4096];
  ssize_t n;
  // A signal of an earlier test's child may interrupt the read.
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) != 0) {
    if (n < 0 && errno != EINTR) break;
    if (n > 0) out.append(buffer, n);
  }
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

TEST(ConsoleTest, WritesBytesUnchangedAndExits) {
  const std::string text =
      std::string("line\r\n\x00\xff", 8) + "\n" + std::string(200000, 'z');
  int exit_code = -1;
  std::string out = CaptureOutput(
      [&text]() {
        ConsoleWrite(text);
        ConsoleWrite("");
        // ExitProgram flushes stdout and keeps only the low 8 bits of the code; 253 fits, so it
        // arrives unchanged.
        ExitProgram(253);
      },
      &exit_code);
  EXPECT_EQ(253, exit_code);
  EXPECT_EQ(text, out);
}

// The seconds of the clock the platform reads; time() may come from a
// coarser clock that lags it by a tick and would disagree near a second's
// end.
time_t RealtimeSeconds() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

TEST(ClockTest, ReadsLocalDateAndTime) {
  // ReadLocalDate and ReadLocalTime each read the clock on their own, so a second that ends
  // between them would make the fields disagree; up to three tries.
  for (int attempt = 0; attempt < 3; ++attempt) {
    time_t before = RealtimeSeconds();
    LocalDate date = ReadLocalDate();
    LocalTime now = ReadLocalTime();
    time_t after = RealtimeSeconds();
    if (before != after) continue;  // a second passed; read again
    struct tm local;
    localtime_r(&before, &local);
    EXPECT_EQ(local.tm_year + 1900, date.year);
    EXPECT_EQ(local.tm_mon + 1, date.month);
    EXPECT_EQ(local.tm_mday, date.day);
    EXPECT_EQ(local.tm_wday, date.day_of_week);
    EXPECT_EQ(local.tm_hour, now.hour);
    EXPECT_EQ(local.tm_min, now.minute);
    EXPECT_EQ(local.tm_sec, now.second);
    EXPECT_GE(now.hundredths, 0);
    // hundredths is tv_nsec / 10000000, which lies between 0 and 99.
    EXPECT_LE(now.hundredths, 99);
    return;
  }
  FAIL() << "the clock never stood still for a second";
}

// With 64 above alignof(std::max_align_t), `new WideBlock` goes through the align_val_t operator
// new, and CountedAlloc pads the block by the difference.
struct alignas(64) WideBlock {
  char bytes[128];
};

// Lets a pointer escape, so that an optimising compiler cannot drop a
// new/delete pair that the test only uses for its accounting.
template <typename T>
T* Escape(T* pointer) {
  // A write through a volatile pointer cannot be removed, so the allocation is kept.
  static T* volatile sink;
  sink = pointer;
  return sink;
}

TEST(HeapUsageTest, CountsAllocationsAndReleases) {
  int64_t start = HeapUsage();
  char* block = Escape(new char[1000]);
  // HeapUsage counts the bytes asked for, not what malloc rounds up to, so exactly 1000 is added.
  EXPECT_EQ(start + 1000, HeapUsage());
  int* one = Escape(new int(5));
  EXPECT_EQ(start + 1000 + static_cast<int64_t>(sizeof(int)), HeapUsage());
  delete one;
  delete[] block;
  EXPECT_EQ(start, HeapUsage());

  WideBlock* wide = Escape(new WideBlock);
  // The aligned path places the block on a 64-byte boundary, with its header directly in front.
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(wide) % 64);
  EXPECT_EQ(start + static_cast<int64_t>(sizeof(WideBlock)), HeapUsage());
  delete wide;
  EXPECT_EQ(start, HeapUsage());

  // The nothrow form goes through CountedAllocNoThrow and is counted the same way.
  char* nothrow_block = Escape(new (std::nothrow) char[77]);
  ASSERT_NE(nullptr, nothrow_block);
  EXPECT_EQ(start + 77, HeapUsage());
  delete[] nothrow_block;
  {
    std::vector<std::string> strings(100, std::string(300, 'q'));
    // More than 100 × 300 bytes: each 300-character string has its own buffer, and the vector's
    // array adds to that.
    EXPECT_GT(HeapUsage(), start + 100 * 300);
  }
  // Back exactly to the start value: every block the test made was freed and taken off the count.
  EXPECT_EQ(start, HeapUsage());
}

TEST(HeapUsageTest, BlocksAreAlignedForAnyType) {
  for (size_t size : {1u, 7u, 16u, 33u, 4096u}) {
    // malloc's result is aligned for max_align_t and kHeaderSpace is a multiple of that alignment,
    // so every plain block is too, whatever its size.
    std::unique_ptr<char[]> block(new char[size]);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block.get()) %
                      alignof(std::max_align_t))
        << size;
  }
}

}  // namespace
}  // namespace bundor
