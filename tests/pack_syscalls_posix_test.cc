// What the real program asks of the system around its archiver runs, read
// from its system calls: the archiver is found in PATH once per run, the
// child does nothing before the archiver but reset the signals Bundor
// changed, and the run's adds share one work directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::FileLines;
using testing::MakeDirs;
using testing::MakePacket;
using testing::WriteFile;

// What the trace of one run tells about the archiver starts.
struct Starts {
  int archiver_runs = 0;           // successful execve of the archiver
  int most_child_sigactions = 0;   // in one child before its execve
  int failed_child_execs = 0;      // in the children, all together
  int lookups_in_first_entry = 0;  // calls naming the archiver there
};

// The pid that begins a line of "strace -f" output.
std::string PidOf(const std::string& line) {
  return line.substr(0, line.find(' '));
}

Starts ReadStarts(const std::vector<std::string>& lines,
                  const std::string& archiver,
                  const std::string& first_entry) {
  Starts starts;
  std::map<std::string, int> sigactions, failed_execs;
  std::map<std::string, bool> pending;  // an execve "<unfinished ...>"
  for (const std::string& line : lines) {
    const std::string pid = PidOf(line);
    if (line.find(first_entry + "/" + archiver + "\"") != std::string::npos) {
      ++starts.lookups_in_first_entry;
    }
    if (line.find("rt_sigaction(") != std::string::npos) ++sigactions[pid];
    const bool resumed = line.find("<... execve resumed>") != std::string::npos;
    if (!resumed && line.find("execve(") == std::string::npos) continue;
    const bool names_archiver =
        resumed ? pending[pid]
                : line.find("/" + archiver + "\"") != std::string::npos;
    if (line.find("<unfinished ...>") != std::string::npos) {
      pending[pid] = names_archiver;
    } else if (line.find(" = -1 ") != std::string::npos) {
      ++failed_execs[pid];
    } else if (names_archiver && line.find(" = 0") != std::string::npos) {
      ++starts.archiver_runs;
      starts.most_child_sigactions =
          std::max(starts.most_child_sigactions, sigactions[pid]);
      starts.failed_child_execs += failed_execs[pid];
    }
  }
  return starts;
}

class PackSystemCallsTest : public ::testing::Test {
 protected:
  // Three destinations in one outbound directory, zip run as a program
  // (an archiver block without a built-in engine).
  void SetUp() override {
    MakeDirs(pkt_);
    MakeDirs(dir_.Sub("ftn"));
    MakeDirs(dir_.Sub("in"));
    WriteFile(dir_.Sub("compress.cfg"),
              "ARCHIVER ZIPX\n  IDENT 0,504B0304\n  ADD zip -9 -j -q %a %f\n"
              "END\n");
    WriteFile(dir_.Sub("bundor.ctl"),
              "MAINADDRESS 2:5020/1\nCOMPRESSFILE " + dir_.Sub("compress.cfg") +
                  "\nINCOMINGDIR " + dir_.Sub("in") + "\nPKTDIR " + pkt_ +
                  "\nLOGFILE " + dir_.Sub("bundor.log") +
                  "\nQUIET YES\nDOMAIN fidonet 2 #outbound\nBSOROOT " +
                  dir_.Sub("ftn") +
                  "\nDEFAULTARCHIVER ZIPX\nDEFAULTFLAVOUR NORMAL\n");
    for (int node = 2; node <= 4; ++node) {
      WriteFile(pkt_ + "0000000" + std::to_string(node) + ".pkt",
                MakePacket(2, 5020, node, 0, "to " + std::to_string(node)));
    }
  }

  // Packs under strace with PATH as given and COMSPEC unset; the lines of
  // the trace.
  std::vector<std::string> TracedPack(const std::string& path) {
    const std::string trace = dir_.Sub("trace");
    const testing::RunResult r = testing::RunProgram(
        {"strace", "-f", "-qq", "-o", trace, testing::BundorBinary(),
         "-C" + dir_.Sub("bundor.ctl"), "PACK"},
        dir_.path(), {"PATH=" + path, "COMSPEC="});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("Memory leak"), std::string::npos) << r.out;
    EXPECT_TRUE(testing::ListDir(pkt_).empty());
    return FileLines(trace);
  }

  testing::ScopedTempDir dir_;
  const std::string pkt_ = dir_.Sub("pkt/");
  const std::string outbound_ = dir_.Sub("ftn/outbound");
};

TEST_F(PackSystemCallsTest, ArchiverFoundOnceAndStartedWithoutDetours) {
  if (!testing::CanTrace()) GTEST_SKIP() << "strace cannot trace here";
  if (!testing::HaveProgram("zip")) GTEST_SKIP() << "zip is not installed";
  // Entries before the one that holds zip, as on many systems
  // (/usr/local/sbin, /usr/local/bin, /usr/sbin before /usr/bin).
  const std::string first_entry = dir_.Sub("nothing1");
  const Starts starts = ReadStarts(
      TracedPack(first_entry + ":" + dir_.Sub("nothing2") + ":" +
                 dir_.Sub("nothing3") + ":/usr/bin:/bin"),
      "zip", first_entry);
  ASSERT_EQ(starts.archiver_runs, 3);
  EXPECT_EQ(starts.failed_child_execs, 0);
  // The interrupts, the lease break signal and the child's end: nothing
  // else was changed, so nothing else is reset.
  EXPECT_LE(starts.most_child_sigactions, 5);
  EXPECT_LE(starts.lookups_in_first_entry, 1);
}

// The adds of a run share one work directory beside the bundles, which is
// gone when the run ends.
TEST_F(PackSystemCallsTest, OneWorkDirectoryForTheRun) {
  if (!testing::CanTrace()) GTEST_SKIP() << "strace cannot trace here";
  if (!testing::HaveProgram("zip")) GTEST_SKIP() << "zip is not installed";
  int made = 0, removed = 0;
  for (const std::string& line : TracedPack("/usr/bin:/bin")) {
    if (line.find("\"" + outbound_ + "/.bundor-") == std::string::npos) continue;
    if (line.find(" mkdir(") != std::string::npos) ++made;
    if (line.find(" rmdir(") != std::string::npos) ++removed;
  }
  EXPECT_EQ(made, 1);
  EXPECT_EQ(removed, 1);
  for (const std::string& name : testing::ListDir(outbound_)) {
    EXPECT_EQ(name.find(".bundor-"), std::string::npos) << name;
  }
  EXPECT_EQ(testing::ListDir(outbound_).size(), 6u);  // bundles, flow files
}

}  // namespace
}  // namespace bundor
