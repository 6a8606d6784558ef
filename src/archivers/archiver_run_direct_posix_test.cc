// Archiver commands started directly against the same commands run by
// /bin/sh: the same exit codes, the same output and the same files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "archivers/archiver_run.h"
#include "support/build.h"
#include "support/platform/platform.h"
#include "support/platform/simple_command.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::ListDir;
using testing::ReadFile;
using testing::ScopedTempDir;
using testing::WriteFile;

// What a run left behind, for comparison.
struct Outcome {
  ArchiverRunResult::Kind kind;
  int code;
  std::string out;    // the standard output, its lines sorted
  std::string files;  // names and sizes, and the text of small files
};

std::string Describe(const Outcome& o) {
  return "kind " + std::to_string(static_cast<int>(o.kind)) + " code " +
         std::to_string(o.code) + "\nout: " + o.out + "\nfiles: " + o.files;
}

// The lines sorted, without the one in which the sides differ on purpose
// (COMSPEC is set for the shell's side only).
std::string SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("COMSPEC=", 0) != 0) lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  std::string sorted;
  for (const std::string& line : lines) sorted += line + "\n";
  return sorted;
}

std::string DescribeFiles(const std::string& dir) {
  std::string text;
  for (const std::string& name : ListDir(dir)) {
    struct stat st;
    if (::lstat((dir + "/" + name).c_str(), &st) != 0) continue;
    text += name + " " + std::to_string(st.st_size);
    if (S_ISREG(st.st_mode) && st.st_size < 200 &&
        name.find(".su0") == std::string::npos) {
      text += " [" + ReadFile(dir + "/" + name) + "]";
    }
    text += "\n";
  }
  return text;
}

class DirectStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, GetCurrentDir(&saved_dir_));
    const char* comspec = std::getenv("COMSPEC");
    if (comspec != nullptr) saved_comspec_ = comspec;
    const char* pwd = std::getenv("PWD");
    if (pwd != nullptr) saved_pwd_ = pwd;
    // A stale PWD, as ours is while UNPACK works in its own directory.
    setenv("PWD", "/", 1);
    // Whatever reads standard input must read the null device, not ours.
    WriteFile(dir_.Sub("typed"), "typed at the terminal\n");
    saved_stdin_ = dup(0);
    int typed = open(dir_.Sub("typed").c_str(), O_RDONLY);
    ASSERT_GE(typed, 0);
    dup2(typed, 0);
    close(typed);
  }

  void TearDown() override {
    dup2(saved_stdin_, 0);
    close(saved_stdin_);
    EXPECT_EQ(0, SetCurrentDir(saved_dir_));
    Restore("COMSPEC", saved_comspec_);
    Restore("PWD", saved_pwd_);
  }

  static void Restore(const char* name, const std::string& value) {
    if (value.empty()) {
      unsetenv(name);
    } else {
      setenv(name, value.c_str(), 1);
    }
  }

  // Runs the expanded command in a fresh directory `side` with its standard
  // output captured; `comspec` empty means COMSPEC unset.
  Outcome Run(const std::string& side, const std::string& command,
              const std::string& redirection, const std::string& comspec) {
    const std::string dir = dir_.Sub(side);
    testing::MakeDirs(dir);
    Populate(dir);
    Restore("COMSPEC", comspec);
    EXPECT_EQ(0, SetCurrentDir(dir));
    std::fflush(stdout);
    const std::string out_path = dir_.Sub(side + ".out");
    int saved = dup(1);
    int fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    close(fd);
    const ArchiverRunResult result = RunArchiverCommand(command, redirection);
    dup2(saved, 1);
    close(saved);
    EXPECT_EQ(0, SetCurrentDir(saved_dir_));
    std::string out = ReadFile(out_path);
    out = SortedLines(out);
    // The directory's own name is the one difference the sides may show.
    for (size_t at; (at = out.find(dir)) != std::string::npos;) {
      out.replace(at, dir.size(), "<dir>");
    }
    return {result.kind, result.code, out, DescribeFiles(dir)};
  }

  // The same files for both sides: a packet, a program that cannot be
  // run, a script without "#!", a directory.
  static void Populate(const std::string& dir) {
    WriteFile(dir + "/0000abcd.pkt", testing::MakePacket(2, 5020, 2, 0));
    testing::SetFileTime(dir + "/0000abcd.pkt", 2026, 12, 1);
    WriteFile(dir + "/noexec", "#!/bin/sh\ntouch ran\n");
    WriteFile(dir + "/noshebang", "echo \"[$1]\" >ran\n");
    ::chmod((dir + "/noshebang").c_str(), 0755);
    testing::MakeDirs(dir + "/adir");
  }

  ScopedTempDir dir_;
  std::string saved_dir_;
  std::string saved_comspec_;
  std::string saved_pwd_;
  int saved_stdin_ = -1;
};

TEST_F(DirectStartTest, SameResultsAsTheShell) {
  const std::string quiet = ThisBuild().null_redirection;
  const bool have_zip = testing::HaveProgram("zip");
  struct Case {
    std::string command_template;
    std::string archive;
    std::string file_spec;
    std::string redirection;
    bool direct;  // whether the command is started without the shell
  } cases[] = {
      {"/usr/bin/printf %s, %a %f", "my bundle.su0", "0000abcd.pkt", "", true},
      {"/usr/bin/printf %s, %a %f", "it's $(touch PWNED);`x`", "a\"b\\c", "",
       true},
      {"/usr/bin/printf %s, %a %f", "b.su0", "*.pkt", quiet, true},
      {"/usr/bin/printf %s, \"%a\" '%f'", "my bundle.su0", "a b", "", true},
      {"/usr/bin/printf %s, 3", "", "", quiet, false},
      {"/usr/bin/printf %s, %a >%f", "x", "out", "", false},
      {"zip -9 -j -q -X %a %f", "my bundle.su0", "0000abcd.pkt", quiet, true},
      {"zip -9 -j -q -X %a %f", "b.su0", "none.pkt", quiet, true},
      {"no-such-archiver-program %a", "b.su0", "", "", true},
      {"./noexec %a", "b.su0", "", "", true},
      {"./adir %a", "b.su0", "", "", true},
      {"./noshebang %a", "my bundle.su0", "", "", true},
      {"sh -c 'kill -TERM $$' %a", "b.su0", "", "", true},
      {"sh -c 'exit 7'", "", "", quiet, true},
      {"env", "", "", "", true},
      {"cat", "", "", "", true},
      {"exit 3", "", "", "", false},
      {"echo %a", "b.su0", "", quiet, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command_template + " / " + c.archive + " / " + c.file_spec +
                 " / " + c.redirection);
    if (!have_zip && c.command_template.rfind("zip", 0) == 0) continue;
    std::string command;
    ASSERT_TRUE(ExpandCommandTemplate(c.command_template, c.archive,
                                      c.file_spec, &command));
    SimpleCommand simple;
    EXPECT_EQ(c.direct, SplitSimpleCommand(command + c.redirection, &simple))
        << command;
    const Outcome direct = Run("direct", command, c.redirection, "");
    const Outcome shell = Run("shell", command, c.redirection, "/bin/sh");
    EXPECT_EQ(Describe(shell), Describe(direct)) << command;
    testing::Shell("rm -rf '" + dir_.Sub("direct") + "' '" + dir_.Sub("shell") +
                   "'");
  }
}

// The program's parent is this process: no shell stood between them.
TEST_F(DirectStartTest, NoShellBetween) {
  WriteFile(dir_.Sub("parent"), "#!/bin/sh\necho $PPID >\"$1\"\n");
  ::chmod(dir_.Sub("parent").c_str(), 0755);
  const std::string command = dir_.Sub("parent") + " " + dir_.Sub("ppid");
  unsetenv("COMSPEC");
  ASSERT_EQ(ArchiverRunResult::Kind::kSucceeded,
            RunArchiverCommand(command, "").kind);
  EXPECT_EQ(std::to_string(getpid()) + "\n", ReadFile(dir_.Sub("ppid")));
  // COMSPEC names the interpreter, and it runs the command.
  setenv("COMSPEC", "/bin/sh", 1);
  ASSERT_EQ(ArchiverRunResult::Kind::kSucceeded,
            RunArchiverCommand(command, "").kind);
  EXPECT_NE(std::to_string(getpid()) + "\n", ReadFile(dir_.Sub("ppid")));
}

}  // namespace
}  // namespace bundor
