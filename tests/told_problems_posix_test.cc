// Nothing is skipped in silence: each problem that leaves mail where it is
// (a directory or packet that cannot be read, a packet shorter than its
// header, a log that cannot be written) is told once per run with the mark
// "!", the path and the system's reason, and the specified lines stay.
// Permission failures run the program without root's rights.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "support/platform/platform.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::ListDir;
using testing::MakeDirs;
using testing::MakePacket;
using testing::ReadFile;
using testing::RunResult;
using testing::WriteFile;
using Lines = std::vector<std::string>;

// "<mark> <message>" of the lines that match `line` ("<mark> <time>
// <message>" on the console, with the date and BNDR in the log).
Lines Events(const std::string& text, const std::regex& line) {
  // Splits the text at each kLineEnd and keeps only the lines that match. A last piece with no
  // line end after it is never examined, and lines that do not match are dropped without a trace.
  Lines events;
  size_t start = 0;
  // Steps past the whole line end, so a two-character end such as "\r\n" is skipped in one step.
  for (size_t end; (end = text.find(kLineEnd, start)) != std::string::npos;
       start = end + std::string(kLineEnd).size()) {
    const std::string one = text.substr(start, end - start);
    std::smatch m;
    if (std::regex_match(one, m, line)) {
      // Group 1 is the mark and group 2 the message; everything between them is dropped. For
      // example, "p 12:00:01 Nothing to pack." becomes "p Nothing to pack.", so console and log
      // events can be compared as equal vectors.
      events.push_back(m[1].str() + " " + m[2].str());
    }
  }
  return events;
}

Lines ConsoleEvents(const std::string& out) {
  // "(.)" accepts any one mark character, not only the marks the cases expect. Being static, the
  // pattern is compiled only once.
  static const std::regex kLine("(.) [0-9]{2}:[0-9]{2}:[0-9]{2} (.*)");
  return Events(out, kLine);
}

Lines LogEvents(const std::string& log) {
  // Between the mark and the message, log lines carry a day number, a three-letter month, an
  // eight-character time and "BNDR".
  static const std::regex kLine(
      "(.) [0-9]{2} [A-Z][a-z]{2} [0-9:]{8} BNDR (.*)");
  return Events(log, kLine);
}

// A node whose tree the unprivileged user may read, with a log directory
// it may write in.
class Node {
 public:
  // Builds a complete node tree in the temporary directory, then opens it to other users. The
  // chmods come last so that the recursive one also covers every file and directory made before
  // it.
  Node() {
    WriteFile(Path("compress.cfg"),
              ReadFile(BUNDOR_SOURCE_DIR "/etc/compress.cfg"));
    MakeDirs(Path("pkt"));
    MakeDirs(Path("in"));
    MakeDirs(Path("ftn"));
    MakeDirs(Path("log"));
    WriteFile(Path("bundor.ctl"),
              "MAINADDRESS 2:5020/1\nCOMPRESSFILE " + Path("compress.cfg") +
                  "\nINCOMINGDIR " + Path("in") + "\nPKTDIR " + Path("pkt") +
                  "\nLOGFILE " + Path("log/bundor.log") + "\nBSOROOT " +
                  Path("ftn") +
                  "\nDOMAIN fidonet 2 #outbound\nDEFAULTARCHIVER ZIP\n"
                  "QUIET YES\n");
    // "a+rX" lets every user read everything, and adds search rights to directories only. Then the
    // log directory is made writable so an unprivileged run can create bundor.log there.
    EXPECT_EQ(testing::Shell("chmod -R a+rX '" + dir_.path() + "'"), 0);
    EXPECT_EQ(::chmod(Path("log").c_str(), 0777), 0);
  }

  // The test replaces "@/" in its texts with Path(""), so the expected paths are built from this
  // same function.
  std::string Path(const std::string& relative) const {
    return dir_.Sub(relative);
  }

  // Runs the program with the words, as "nobody" when asked and the test
  // runs as root.
  RunResult Run(const Lines& words, bool unprivileged) const {
    Lines argv;
    // A user who is not root already lacks other users' rights, so the prefix is only needed under
    // root. "--clear-groups" drops root's supplementary groups, so no group membership grants
    // access.
    if (unprivileged && ::geteuid() == 0) {
      argv = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    }
    argv.push_back(testing::BundorBinary());
    // The node's own control file is named first. The case's words follow it, so switches such as
    // -P, -I or -L override the file's directories for that run.
    argv.push_back("-C" + Path("bundor.ctl"));
    argv.insert(argv.end(), words.begin(), words.end());
    return testing::RunProgram(argv, dir_.path());
  }

 private:
  // Each case makes a fresh Node, so a chmod applied in one case never reaches the next case.
  testing::ScopedTempDir dir_;
};

void Chmod(const std::string& path, mode_t mode) {
  // An ASSERT inside a void helper only leaves the helper; the failing path is still reported.
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

TEST(ToldProblemsTest, EachSilentCaseGetsItsLineOncePerRun) {
  // Under root, setpriv is required. Without it the permission cases would run with root's rights,
  // and root ignores the modes the cases set.
  if (::geteuid() == 0) {
    ASSERT_TRUE(testing::HaveProgram("setpriv"));
  }
  // Made once, before the table, because the packet cases' lambdas capture it by reference.
  const std::string packet = MakePacket(2, 5020, 2, 0);
  // In the texts, @ stands for the node's directory.
  const struct {
    const char* name;
    std::function<void(const Node&)> prepare;
    Lines words;
    bool unprivileged;
    Lines console;
    bool logged;  // the lines reach the log file too
  } cases[] = {
      {"missing PktDir",
       nullptr,
       {"-P@/none", "PACK", "PACK"},
       false,
       {"! Unable to read PktDir \"@/none/\": No such file or directory",
        "p Nothing to pack.", "p Nothing to pack."},
       true},
      {"PktDir is a file",
       [](const Node& n) { WriteFile(n.Path("file"), "x"); },
       {"-P@/file", "PACK"},
       false,
       {"! Unable to read PktDir \"@/file/\": Not a directory",
        "p Nothing to pack."},
       true},
      {"unreadable PktDir",
       [](const Node& n) { Chmod(n.Path("pkt"), 0); },
       {"PACK", "PACK"},
       true,
       {"! Unable to read PktDir \"@/pkt/\": Permission denied",
        "p Nothing to pack.", "p Nothing to pack."},
       true},
      {"missing IncomingDir",
       nullptr,
       {"-I@/none", "UNPACK", "UNPACK"},
       false,
       {"! Unable to read IncomingDir \"@/none/\": No such file or directory",
        "u Nothing to unpack.", "u Nothing to unpack."},
       true},
      {"unreadable IncomingDir",
       [](const Node& n) { Chmod(n.Path("in"), 0); },
       {"UNPACK", "UNPACK"},
       true,
       {"! Unable to read IncomingDir \"@/in/\": Permission denied",
        "u Nothing to unpack.", "u Nothing to unpack."},
       true},
      {"unreadable packet",
       [&](const Node& n) {
         // Once the mode is 0, the file still lies in PktDir but the unprivileged run cannot open
         // it.
         WriteFile(n.Path("pkt/0000abcd.pkt"), packet);
         Chmod(n.Path("pkt/0000abcd.pkt"), 0);
       },
       {"PACK", "PACK"},
       true,
       {"! Unable to read packet \"@/pkt/0000abcd.pkt\": Permission denied",
        "p Nothing to pack.", "p Nothing to pack."},
       true},
      {"short packet",
       [&](const Node& n) {
         // Keeping the first 10 bytes produces the "10 of 58 bytes" in the expected message.
         WriteFile(n.Path("pkt/0000abcd.pkt"), packet.substr(0, 10));
       },
       {"PACK", "PACK"},
       false,
       {"! Packet \"@/pkt/0000abcd.pkt\" is shorter than a packet header "
        "(10 of 58 bytes), left in PktDir",
        "p Nothing to pack.", "p Nothing to pack."},
       true},
      {"empty packet",
       [](const Node& n) { WriteFile(n.Path("pkt/0000abcd.pkt"), ""); },
       {"PACK"},
       false,
       {"! Packet \"@/pkt/0000abcd.pkt\" is empty, left in PktDir",
        "p Nothing to pack."},
       true},
      {"missing log directory",
       nullptr,
       {"-L@/none/bundor.log", "PACK", "UNPACK"},
       false,
       {"! Unable to write log file \"@/none/bundor.log\": No such file or "
        "directory",
        "p Nothing to pack.", "u Nothing to unpack."},
       false},
      {"read-only log",
       [](const Node& n) {
         // An empty file of mode 0444 in a world-writable directory: the log exists, but the run
         // cannot open it for writing.
         WriteFile(n.Path("log/bundor.log"), "");
         Chmod(n.Path("log/bundor.log"), 0444);
       },
       {"PACK", "UNPACK"},
       true,
       {"! Unable to write log file \"@/log/bundor.log\": Permission denied",
        "p Nothing to pack.", "u Nothing to unpack."},
       false},
      {"log directory not writable",
       [](const Node& n) { Chmod(n.Path("log"), 0555); },
       {"PACK"},
       true,
       {"! Unable to write log file \"@/log/bundor.log\": Permission denied",
        "p Nothing to pack."},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Node node;
    if (c.prepare) c.prepare(node);
    // Listed before the run and compared after it, to show that no file in PktDir was moved or
    // renamed.
    const Lines packets_before = ListDir(node.Path("pkt"));
    const std::string root = node.Path("");
    // Replaces every "@/" with the root. For example, "-P@/none" becomes the root followed by
    // "none".
    auto expand = [&](std::string text) {
      for (size_t at; (at = text.find("@/")) != std::string::npos;) {
        text.replace(at, 2, root);
      }
      return text;
    };
    Lines words, console;
    for (const std::string& w : c.words) words.push_back(expand(w));
    for (const std::string& l : c.console) console.push_back(expand(l));
    // Repeated words, as in PACK PACK, still produce one "!" line followed by one "Nothing to
    // pack." per word; this is how the test proves each problem is told once per run.
    RunResult r = node.Run(words, c.unprivileged);
    // Without -q, a problem left behind still ends with status 0.
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(ConsoleEvents(r.out), console) << r.out;
    const std::string log = node.Path("log/bundor.log");
    if (c.logged) {
      // Logged cases must leave exactly the console's events in the log, in the same order.
      EXPECT_EQ(LogEvents(ReadFile(log)), console);
    } else if (testing::Exists(log)) {
      // The case could not write its log, so a log file that exists (the read-only case makes one)
      // must have stayed empty.
      EXPECT_EQ(ReadFile(log), "");
    }
    // Nothing was moved or renamed, whatever its state.
    EXPECT_EQ(ListDir(node.Path("pkt")), packets_before);
  }
}

// The same problems under -q: only their "!" lines, on standard error, and
// a status that says something was not done.
TEST(ToldProblemsTest, QuietRunTellsOnlyTheProblemsOnStandardError) {
  const struct {
    const char* name;
    std::function<void(const Node&)> prepare;
    Lines words;
    bool unprivileged;
    // One expected "!" line per case, since under -q nothing else is printed.
    std::string problem;
  } cases[] = {
      {"missing PktDir",
       nullptr,
       {"-P@/none", "PACK", "PACK"},
       false,
       "! Unable to read PktDir \"@/none/\": No such file or directory"},
      {"unreadable IncomingDir",
       [](const Node& n) { Chmod(n.Path("in"), 0); },
       {"UNPACK"},
       true,
       "! Unable to read IncomingDir \"@/in/\": Permission denied"},
      {"empty packet",
       [](const Node& n) { WriteFile(n.Path("pkt/0000abcd.pkt"), ""); },
       {"PACK"},
       false,
       "! Packet \"@/pkt/0000abcd.pkt\" is empty, left in PktDir"},
      {"missing log directory",
       nullptr,
       {"-L@/none/bundor.log", "PACK", "UNPACK"},
       false,
       "! Unable to write log file \"@/none/bundor.log\": No such file or "
       "directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Node node;
    if (c.prepare) c.prepare(node);
    const std::string root = node.Path("");
    auto expand = [&](std::string text) {
      for (size_t at; (at = text.find("@/")) != std::string::npos;) {
        text.replace(at, 2, root);
      }
      return text;
    };
    // "-q" goes ahead of the case's words, so it applies to every command in the run.
    Lines words = {"-q"};
    for (const std::string& w : c.words) words.push_back(expand(w));
    RunResult r = node.Run(words, c.unprivileged);
    // Status 1 reports that something was not done, and standard output stays empty.
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    // Standard error must hold exactly the one problem line, even in the case with two PACK words.
    EXPECT_EQ(ConsoleEvents(r.err), Lines{expand(c.problem)}) << r.err;
  }
}

}  // namespace
}  // namespace bundor
