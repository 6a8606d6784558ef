// CHECK, run as a sysop runs it: one line per finding, an exit status that
// tells, and nothing on the disk made or changed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "driver_testing.h"
#include "testing/test_util.h"
#include "tree_testing.h"

namespace bundor {
namespace {

using testing::MakeDirs;
using testing::RunProgram;
using testing::RunResult;
using testing::TreeOf;
using testing::WriteFile;
using Words = std::vector<std::string>;

// The text with line ends as LF alone, whatever the build writes.
std::string Lf(std::string text) {
  // std::remove shifts every character that is not '\r' to the front and returns the new end,
  // which erase then cuts off. Every CR goes, not only those before an LF, so "a\r\nb" becomes
  // "a\nb".
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

// ASSERT_EQ in a void helper ends only this helper on failure, not the calling test; the path goes
// into the message so the failing call can be told apart.
void Chmod(const std::string& path, mode_t mode) {
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// A node's tree: the directories of the configuration, open to everybody
// so that a run as "nobody" finds only the problem a case makes.
class Tree {
 public:
  // chmod is not reduced by the umask, so each of the four directories ends at exactly 0777,
  // whatever mode MakeDirs left, and a run as another user can write in it.
  Tree() {
    WriteFile(dir_.Sub("compress.cfg"), testing::kZipCompressText);
    for (const char* dir : {"in", "pkt", "out", "logs"}) {
      MakeDirs(dir_.Sub(dir));
      Chmod(dir_.Sub(dir), 0777);
    }
    Chmod(dir_.path(), 0755);
  }
  const testing::ScopedTempDir& dir() const { return dir_; }
  // Writes the configuration with the basic lines, the log file and
  // `extra`.
  std::string Config(const std::string& log, const std::string& extra) {
    const std::string ctl = dir_.Sub("bundor.ctl");
    // `log` and `extra` go in unchanged, so a case can point the log anywhere. `extra` follows the
    // LOGFILE line's "\n", so its first line starts a line of its own.
    WriteFile(ctl, "MAINADDRESS 2:5020/1\nCOMPRESSFILE " +
                       dir_.Sub("compress.cfg") + "\nINCOMINGDIR " +
                       dir_.Sub("in") + "\nPKTDIR " + dir_.Sub("pkt") +
                       "\nBSOROOT " + dir_.Sub("out") +
                       "\nDOMAIN fidonet 2,1,3,4,5,6 #outbound\n"
                       "DEFAULTARCHIVER ZIP\nLOGFILE " +
                       log + "\n" + extra);
    // Both files are set to 0644 after writing so that "nobody" can read them. compress.cfg is set
    // here too because a case's prepare step may have written it anew.
    Chmod(ctl, 0644);
    Chmod(dir_.Sub("compress.cfg"), 0644);
    return ctl;
  }
  // Runs the program with the words; as "nobody" when asked and the test
  // runs as root (otherwise the permissions hold for this user as well).
  RunResult Run(const Words& words, bool unprivileged = false) const {
    Words argv;
    // setpriv runs the words after it as nobody and nogroup with no supplementary groups. Root
    // passes permission checks, so without it the unwritable cases would find nothing.
    if (unprivileged && ::geteuid() == 0) {
      argv = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    }
    argv.push_back(testing::BundorBinary());
    argv.insert(argv.end(), words.begin(), words.end());
    return RunProgram(argv, dir_.path());
  }

 private:
  testing::ScopedTempDir dir_;
};

// The snapshot is compared only after both runs, so neither the plain nor the quiet CHECK may make
// the log file or anything else.
TEST(CheckTest, SoundConfigurationIsAllWellAndMakesNothing) {
  Tree tree;
  const testing::ScopedTempDir& dir_ = tree.dir();
  const std::string ctl = tree.Config(dir_.Sub("logs/bundor.log"), "");
  const std::vector<std::string> before = TreeOf(dir_.path());
  RunResult r = tree.Run({"-C" + ctl, "CHECK"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(Lf(r.out).find("ok: PktDir " + dir_.Sub("pkt") + "\n"),
            std::string::npos)
      << r.out;
  // This text has no line end, so r.out is searched as it is; the "/" means the ADD program is
  // given as a path from the root.
  EXPECT_NE(r.out.find("ok: archiver ZIP ADD runs /"), std::string::npos)
      << r.out;
  EXPECT_NE(Lf(r.out).find("\nCHECK: all well\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("error:"), std::string::npos) << r.out;
  // Quiet, the same run says nothing at all.
  r = tree.Run({"-C" + ctl, "-q", "CHECK"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(TreeOf(dir_.path()), before);
}

TEST(CheckTest, EachProblemIsToldAndNothingIsMade) {
  // Only as root do the unprivileged cases need setpriv; as another user the permissions already
  // hold. A missing setpriv ends the test at once.
  if (::geteuid() == 0) {
    ASSERT_TRUE(testing::HaveProgram("setpriv"));
  }
  // NOADD has IDENT and EXTRACT but no ADD. It follows the ZIP text, so ZIP stays usable and only
  // the missing ADD is at fault.
  const std::string zip_and_noadd =
      std::string(testing::kZipCompressText) +
      "ARCHIVER NOADD\n  IDENT 0,1A\n  EXTRACT unzip -o %a\nEND\n";
  // `status` is the exit code: 1 in the cases of errors, 2 in those that only warn.
  const struct {
    const char* name;
    std::function<void(const testing::ScopedTempDir&)> prepare;
    std::string log;    // the log file; % stands for the directory
    std::string extra;  // configuration lines
    bool unprivileged;
    int status;
    std::string told;  // a line of the output; % stands for the directory
  } cases[] = {
      {"missing directory",
       [](const testing::ScopedTempDir& d) {
         ASSERT_EQ(::rmdir(d.Sub("pkt").c_str()), 0);
       },
       "%/logs/bundor.log", "", false, 1,
       "error: PktDir %/pkt: No such file or directory"},
      {"unwritable directory",
       [](const testing::ScopedTempDir& d) { Chmod(d.Sub("in"), 0555); },
       "%/logs/bundor.log", "", true, 1,
       "error: IncomingDir %/in: cannot be written: Permission denied"},
      {"missing outbound root",
       [](const testing::ScopedTempDir& d) {
         ASSERT_EQ(::rmdir(d.Sub("out").c_str()), 0);
       },
       "%/logs/bundor.log", "", false, 1,
       "error: BSOROOT %/out (the outbound of mode BSO): No such file or "
       "directory"},
      {"unwritable log",
       [](const testing::ScopedTempDir& d) {
         // The log is read-only and its directory cannot be written, so the log can neither be
         // written nor made anew. The case runs unprivileged because root passes these checks.
         WriteFile(d.Sub("logs/bundor.log"), "");
         Chmod(d.Sub("logs/bundor.log"), 0444);
         Chmod(d.Sub("logs"), 0555);
       },
       "%/logs/bundor.log", "", true, 1,
       "error: log file %/logs/bundor.log: cannot be written: Permission "
       "denied"},
      {"log in a missing directory", nullptr, "%/nolog/bundor.log", "", false,
       1,
       "error: log file %/nolog/bundor.log: cannot be made in %/nolog: No "
       "such file or directory"},
      {"archiver program not found",
       [](const testing::ScopedTempDir& d) {
         WriteFile(d.Sub("compress.cfg"),
                   "ARCHIVER ZIP\n  IDENT 0,504B0304\n  ADD zipx -j %a %f\n"
                   "  EXTRACT unzip -o %a\nEND\n");
       },
       "%/logs/bundor.log", "", false, 1,
       "error: archiver ZIP ADD: program \"zipx\" not found"},
      {"default archiver without ADD",
       [&zip_and_noadd](const testing::ScopedTempDir& d) {
         // zip_and_noadd is taken by reference; the lambda is called only inside the loop below,
         // while the string still lives.
         WriteFile(d.Sub("compress.cfg"), zip_and_noadd);
       },
       "%/logs/bundor.log", "DEFAULTARCHIVER NOADD\n", false, 1,
       "error: default archiver NOADD has no ADD command"},
      {"node archiver without ADD",
       [&zip_and_noadd](const testing::ScopedTempDir& d) {
         WriteFile(d.Sub("compress.cfg"), zip_and_noadd);
       },
       "%/logs/bundor.log", "ARCHIVER NOADD 5020/7\n", false, 1,
       "error: archiver NOADD of 2:5020/7@fidonet has no ADD command"},
      {"upper-case zone directory",
       [](const testing::ScopedTempDir& d) {
         MakeDirs(d.Sub("out/OUTBOUND.00A"));
       },
       "%/logs/bundor.log", "", false, 2,
       "warning: outbound directory %/out/OUTBOUND.00A is not in the letter "
       "case mailers here send from"},
      {"upper-case point directory",
       [](const testing::ScopedTempDir& d) {
         MakeDirs(d.Sub("out/outbound/139C0001.PNT"));
       },
       "%/logs/bundor.log", "", false, 2,
       "warning: outbound directory %/out/outbound/139C0001.PNT is not in "
       "the letter case mailers here send from"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh tree per case, so one case's removed directories and changed modes never reach the
    // next.
    Tree tree;  // a fresh tree per case
    const testing::ScopedTempDir& d = tree.dir();
    // `prepare` may be empty, as for the log in a missing directory, where the LOGFILE line alone
    // makes the problem.
    if (c.prepare) c.prepare(d);
    std::string log = c.log;
    std::string told = c.told;
    // Every "%" becomes the tree's path, so "%/nolog/bundor.log" turns into
    // "<root>/nolog/bundor.log". Each search starts again from the front, so both "%" of that
    // case's told line are replaced.
    for (std::string* text : {&log, &told}) {
      for (size_t at; (at = text->find('%')) != std::string::npos;) {
        text->replace(at, 1, d.path());
      }
    }
    const std::string ctl = tree.Config(log, c.extra);
    const std::vector<std::string> before = TreeOf(d.path());
    RunResult r = tree.Run({"-C" + ctl, "CHECK"}, c.unprivileged);
    EXPECT_EQ(r.exit_code, c.status) << r.out << r.err;
    // With a "\n" on both sides, the finding must be a whole line that follows at least one other
    // line.
    EXPECT_NE(Lf(r.out).find("\n" + told + "\n"), std::string::npos)
        << told << "\n"
        << r.out << r.err;
    EXPECT_EQ(TreeOf(d.path()), before);
    // Quiet, the finding goes to standard error and the status stays.
    r = tree.Run({"-C" + ctl, "-q", "CHECK"}, c.unprivileged);
    EXPECT_EQ(r.exit_code, c.status);
    EXPECT_EQ(r.out, "");
    // rfind with position 0 tests only for a match at the very start, so the finding must be the
    // first line of standard error.
    EXPECT_EQ(Lf(r.err).rfind(told + "\n", 0), 0u) << r.err;
    EXPECT_EQ(TreeOf(d.path()), before);
  }
}

}  // namespace
}  // namespace bundor
