// Tests that need POSIX processes and resource limits: flow files that
// survive a failing or killed writer, and the letter case of the build.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "outbound/bso_area.h"
#include "outbound/flow_file.h"
#include "outbound/outbound_testing.h"
#include "support/platform/platform.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::ListDir;
using testing::MakeDomainAddress;
using testing::ReadFile;
using testing::ScopedTempDir;
using testing::WriteFile;

// Builds `count` entries of one flavour, each marked kSendMarkKill, named from the prefix and the
// index (new0.mo0 to new39.mo0 for prefix "new" and count 40); the named files need not exist,
// since the tests only compare the flow file text.
FlowEntryList MakeEntries(Flavour flavour, const std::string& prefix,
                          int count) {
  FlowEntryList entries;
  for (int i = 0; i < count; ++i) {
    FlowEntry entry;
    entry.Flavour = flavour;
    entry.SendMark = kSendMarkKill;
    entry.Name =
        "/var/spool/ftn/outbound/" + prefix + std::to_string(i) + ".mo0";
    entries.push_back(entry);
  }
  return entries;
}

// The expected flow file text for the entries: one "^" line per entry, in list order, ending in
// kLineEnd; "^" is the mark a kSendMarkKill entry is written with.
std::string FlowText(const FlowEntryList& entries) {
  std::string text;
  for (const FlowEntry& entry : entries) text += "^" + entry.Name + kLineEnd;
  return text;
}

// Waits for a forked child and gives its exit code (128 + signal).
int WaitFor(pid_t pid) {
  int status = 0;
  // -1 when waitpid fails. Otherwise a normal exit gives its code and a death by signal gives 128
  // plus the signal, so a SIGKILL shows up as 128 + SIGKILL.
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Limits the files the calling process writes to 64 bytes; a failure that
// no privilege bypasses.
void LimitFileSize() {
  // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the child.
  // Without this line the child would die by the signal, and WaitFor would give 128 + SIGXFSZ
  // rather than the exit code the test sets.
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit;
  getrlimit(RLIMIT_FSIZE, &limit);
  // Only the soft limit is lowered; the hard limit stays as getrlimit read it.
  limit.rlim_cur = 64;
  setrlimit(RLIMIT_FSIZE, &limit);
}

// Zone 15 is not the main zone 2, so it gets its own hex-suffixed outbound (outbound.00f). Net
// 5020 is 0x139c and node 1 is 0x0001, and point 10 becomes 0000000a in the node's .pnt directory.
TEST(BsoLetterCaseTest, PosixBuildUsesLowerCase) {
  EXPECT_EQ(BsoLetterCase::kLower, DefaultBsoLetterCase());
  ScopedTempDir temp;
  BsoArea area(temp.Sub("fido"));
  EXPECT_EQ(BsoLetterCase::kLower, area.LetterCase());
  EXPECT_EQ(temp.Sub("fido/outbound.00f/139c0001.pnt/0000000a."),
            area.BaseName(MakeDomainAddress(15, 5020, 1, 10)));
}

TEST(FlowAtomicityTest, FailedRewriteKeepsTheOldContent) {
  ScopedTempDir temp;
  const std::string flow = temp.Sub("fido/outbound/139c0001.flo");
  const std::string old_content =
      WithLineEnds("^/old/bundle.mo0\n#/old/file.tu0\n");
  WriteFile(flow, old_content);
  // Each entry line is over 30 bytes, so the 40 lines pass the 64-byte limit within the first few
  // lines and the rewrite cannot complete.
  const FlowEntryList entries = MakeEntries(Flavour::kNormal, "new", 40);
  pid_t pid = fork();
  ASSERT_NE(-1, pid);
  // The child exits 0 only when RewriteFlowFile returns non-zero, meaning it reported the failure.
  // _exit skips the exit handlers that the forked copy of the test process would otherwise run.
  if (pid == 0) {
    LimitFileSize();
    bool owner_kept = false;
    _exit(RewriteFlowFile(flow, entries, Flavour::kNormal, &owner_kept) != 0
              ? 0
              : 1);
  }
  EXPECT_EQ(0, WaitFor(pid)) << "the rewrite did not report the failure";
  EXPECT_EQ(old_content, ReadFile(flow));
  // Only the flow file is left, so no temporary file from the failed rewrite stays in the
  // directory.
  EXPECT_EQ(std::vector<std::string>{"139c0001.flo"},
            ListDir(temp.Sub("fido/outbound")));
}

TEST(FlowAtomicityTest, FailedWriteFlowKeepsEveryOldFile) {
  ScopedTempDir temp;
  BsoArea area(temp.Sub("fido"));
  const DomainAddress node = MakeDomainAddress(2, 5020, 1, 0);
  const std::string flo = temp.Sub("fido/outbound/139c0001.flo");
  const std::string hlo = temp.Sub("fido/outbound/139c0001.hlo");
  WriteFile(flo, "^/old/a.mo0\r\n");
  WriteFile(hlo, "^/old/b.mo0\r\n");
  FlowEntryList entries = MakeEntries(Flavour::kNormal, "normal", 30);
  FlowEntryList hold = MakeEntries(Flavour::kHold, "hold", 30);
  entries.insert(entries.end(), hold.begin(), hold.end());
  pid_t pid = fork();
  ASSERT_NE(-1, pid);
  if (pid == 0) {
    // The child's exit code does not depend on WriteFlow; the test judges the outcome only by the
    // files left on disk.
    LimitFileSize();
    area.WriteFlow(node, entries);
    _exit(0);
  }
  EXPECT_EQ(0, WaitFor(pid));
  EXPECT_EQ("^/old/a.mo0\r\n", ReadFile(flo));
  EXPECT_EQ("^/old/b.mo0\r\n", ReadFile(hlo));
  EXPECT_EQ((std::vector<std::string>{"139c0001.flo", "139c0001.hlo"}),
            ListDir(temp.Sub("fido/outbound")));
}

TEST(FlowAtomicityTest, KilledWriterLeavesWholeFiles) {
  ScopedTempDir temp;
  BsoArea area(temp.Sub("fido"));
  const DomainAddress node = MakeDomainAddress(2, 5020, 1, 0);
  // The two versions differ greatly in size per file (300 normal and 5 crash entries against 7 and
  // 200), so a file cut short by a kill cannot pass for either whole version.
  const FlowEntryList normal[] = {MakeEntries(Flavour::kNormal, "a", 300),
                                  MakeEntries(Flavour::kNormal, "b", 7)};
  const FlowEntryList crash[] = {MakeEntries(Flavour::kCrash, "c", 5),
                                 MakeEntries(Flavour::kCrash, "d", 200)};
  FlowEntryList versions[2];
  for (int v = 0; v < 2; ++v) {
    versions[v] = normal[v];
    versions[v].insert(versions[v].end(), crash[v].begin(), crash[v].end());
  }
  // Both files exist with version 0 before the first kill, so every round can read them.
  area.WriteFlow(node, versions[0]);
  const std::string flo = temp.Sub("fido/outbound/139c0001.flo");
  const std::string clo = temp.Sub("fido/outbound/139c0001.clo");
  for (int round = 0; round < 20; ++round) {
    pid_t pid = fork();
    ASSERT_NE(-1, pid);
    if (pid == 0) {
      // Writes without end, alternating versions and starting with version 1; the child ends only
      // through the SIGKILL below.
      for (int i = 1;; ++i) area.WriteFlow(node, versions[i % 2]);
    }
    // The delay grows from 2 ms by 1.5 ms per round, up to 30.5 ms in round 19, so the kills land
    // at different points of a write.
    usleep(2000 + round * 1500);
    kill(pid, SIGKILL);
    EXPECT_EQ(128 + SIGKILL, WaitFor(pid));
    const std::string flo_now = ReadFile(flo);
    const std::string clo_now = ReadFile(clo);
    // Each file is checked on its own, so a .flo of one version beside a .clo of the other still
    // passes.
    EXPECT_TRUE(flo_now == FlowText(normal[0]) ||
                flo_now == FlowText(normal[1]))
        << "round " << round << ": " << flo_now.size() << " bytes";
    EXPECT_TRUE(clo_now == FlowText(crash[0]) || clo_now == FlowText(crash[1]))
        << "round " << round << ": " << clo_now.size() << " bytes";
  }
}

}  // namespace
}  // namespace bundor
