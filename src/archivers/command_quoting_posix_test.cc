// Every shape of template against names chosen to break out of quotes, run
// by real shells: the archiver must be the only program that runs, once,
// with each name as one whole argument.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "archivers/archiver_run.h"
#include "archivers/command_quoting.h"
#include "support/platform/platform.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::Exists;
using testing::HaveProgram;
using testing::ReadFile;
using testing::ScopedTempDir;
using testing::WriteFile;

// Names a peer may give a bundle; each tries to run "touch PWNED".
const char* const kHostileNames[] = {
    "$(touch PWNED).mo0",
    "`touch PWNED`.mo0",
    "it's.mo0",
    "'$(touch PWNED)'.mo0",
    "\"$(touch PWNED)\".mo0",
    "a;touch PWNED;.mo0",
    "a\ntouch PWNED\n.mo0",
    "-rf .mo0",
    "a b  c\t.mo0",
    "back\\slash\\.mo0",
    "\\'$(touch PWNED)\\'.mo0",
    "\\\"$(touch PWNED)\\\".mo0",
    "'\\''$(touch PWNED)'\\''.mo0",
    "x' ; touch PWNED ; '.mo0",
    "x\" ; touch PWNED ; \".mo0",
    "%f%a.mo0",
    "${IFS}touch${IFS}PWNED.mo0",
    "$HOME~.mo0",
    "*.mo0",
    "!!.mo0",
    "a|touch PWNED.mo0",
    ">PWNED.mo0",
    "a&&touch PWNED&.mo0",
    "$'\\x27'$(touch PWNED).mo0",
    "\\$(touch PWNED).mo0",
};

// A template shape (ARCH stands for the recording archiver) and the
// arguments the archiver must receive (%a and %f stand for the values).
struct Shape {
  const char* text;
  std::vector<std::string> args;
};

const Shape kShapes[] = {
    {"ARCH %a %f", {"%a", "%f"}},
    {"ARCH \"%a\" \"%f\"", {"%a", "%f"}},
    {"ARCH '%a' '%f'", {"%a", "%f"}},
    {"ARCH --in=%a x\"%f\"y", {"--in=%a", "x%fy"}},
    {"ARCH \"pre %a post\" 'pre %f post'", {"pre %a post", "pre %f post"}},
    {"sh -c \"ARCH %a %f\"", {"%a", "%f"}},
    {"sh -c 'ARCH %a %f'", {"%a", "%f"}},
    {"sh -c \"ARCH '%a' \\\"%f\\\"\"", {"%a", "%f"}},
    {"sh -c 'ARCH \"%a\" '\\''%f'\\'''", {"%a", "%f"}},
    {"sh -c \"sh -c 'ARCH %a %f'\"", {"%a", "%f"}},
    {"cd SUB && ARCH %a %f || exit 1", {"%a", "%f"}},
    {"ARCH %a %f >/dev/null 2>&1", {"%a", "%f"}},
    {"bash -c \"ARCH x%a %f\"", {"x%a", "%f"}},
};

// The text with each "from" replaced by its "to", in one pass: a value
// put in is never searched again.
std::string Replace(
    const std::string& text,
    const std::vector<std::pair<std::string, std::string>>& replacements) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    bool replaced = false;
    for (const auto& r : replacements) {
      if (text.compare(i, r.first.size(), r.first) == 0) {
        out += r.second;
        i += r.first.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

// Goes back to the directory that was current when it was made.
class CurrentDirGuard {
 public:
  CurrentDirGuard() { ok_ = GetCurrentDir(&previous_) == 0; }
  ~CurrentDirGuard() {
    if (ok_) (void)SetCurrentDir(previous_);
  }

 private:
  std::string previous_;
  bool ok_ = false;
};

// The calls the recording archiver logged: each "CALL" record and its
// arguments, NUL-separated.
std::vector<std::vector<std::string>> Calls(const std::string& log) {
  std::vector<std::vector<std::string>> calls;
  size_t start = 0;
  for (size_t end; (end = log.find('\0', start)) != std::string::npos;
       start = end + 1) {
    std::string item = log.substr(start, end - start);
    if (item == "CALL") {
      calls.emplace_back();
    } else if (!calls.empty()) {
      calls.back().push_back(item);
    }
  }
  return calls;
}

class HostileNameTest : public ::testing::TestWithParam<std::string> {};

TEST_P(HostileNameTest, OnlyTheArchiverRunsWithEveryNameAsOneWord) {
  const std::string shell = GetParam();
  if (!HaveProgram(shell)) GTEST_SKIP() << shell << " is missing";
  ScopedTempDir dir;
  const std::string arch = dir.Sub("arch");
  const std::string log = dir.Sub("calls");
  WriteFile(arch, "#!/bin/sh\nprintf 'CALL\\0' >>" + log +
                      "\nfor a; do printf '%s\\0' \"$a\" >>" + log +
                      "; done\n");
  ASSERT_EQ(testing::Shell("chmod +x " + arch), 0);
  testing::MakeDirs(dir.Sub("SUB"));
  CurrentDirGuard guard;
  ASSERT_EQ(SetCurrentDir(dir.path()), 0);
  int tried = 0;
  int too_long = 0;
  for (const Shape& shape : kShapes) {
    for (const char* name : kHostileNames) {
      const std::string archive = dir.path() + "/in/" + name;
      const std::string file_spec = std::string("*") + name;
      const std::string text =
          Replace(shape.text, {{"ARCH", arch}, {"SUB", dir.Sub("SUB")}});
      std::string command;
      if (!ExpandCommandTemplate(text, archive, file_spec, &command,
                                 InterpreterSyntax::kPosixShell)) {
        // Refused only for its length: nothing runs then.
        CommandTemplate parsed;
        ASSERT_EQ(parsed.Parse(text, InterpreterSyntax::kPosixShell), "");
        ASSERT_TRUE(parsed.Expand(archive, file_spec, &command));
        EXPECT_GT(command.size(), 255u) << command;
        ++too_long;
        continue;
      }
      WriteFile(log, "");
      int exit_code = -1;
      ASSERT_EQ(RunChildProgram(shell, command, &exit_code), 0);
      std::vector<std::string> expected;
      for (const std::string& arg : shape.args) {
        expected.push_back(Replace(arg, {{"%a", archive}, {"%f", file_spec}}));
      }
      EXPECT_EQ(exit_code, 0) << command;
      EXPECT_EQ(Calls(ReadFile(log)),
                std::vector<std::vector<std::string>>{expected})
          << command;
      EXPECT_FALSE(Exists(dir.Sub("PWNED")) || Exists(dir.Sub("SUB/PWNED")))
          << command;
      ++tried;
    }
  }
  RecordProperty("commands_run", tried);
  RecordProperty("refused_as_too_long", too_long);
  EXPECT_LT(too_long, tried / 10);
}

INSTANTIATE_TEST_SUITE_P(Shells, HostileNameTest,
                         ::testing::Values("/bin/sh", "bash", "dash"));

}  // namespace
}  // namespace bundor
