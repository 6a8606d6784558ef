/*
 * Checks SplitSimpleCommand both ways: texts it must split, compared word by word together with
 * the flag for a final ">/dev/null", and texts it must refuse, after which the command passed in
 * must be as it was.
 */
#include "support/platform/simple_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bundor {
namespace {

TEST(SplitSimpleCommandTest, TakesTheFormsTheExpansionWrites) {
  using Words = std::vector<std::string>;
  // Each case gives a text, the words a POSIX shell would pass for it and whether it ends in the
  // null redirection; "x '3'>/dev/null" is taken because the quote clears the bare-digits mark,
  // while "x 3>/dev/null" below is refused as a file descriptor redirection.
  struct Case {
    std::string text;
    Words words;
    bool output_to_null;
  } cases[] = {
      {"zip -9 -j -q /out/b.su0 /pkt/0000abcd.pkt",
       {"zip", "-9", "-j", "-q", "/out/b.su0", "/pkt/0000abcd.pkt"},
       false},
      {"  arc\ta  b.su0\t ", {"arc", "a", "b.su0"}, false},
      {"zip -q a.su0 b.pkt>/dev/null", {"zip", "-q", "a.su0", "b.pkt"}, true},
      {"zip a.su0 b.pkt >/dev/null  ", {"zip", "a.su0", "b.pkt"}, true},
      {"x a=b c:d@e,f+g%h", {"x", "a=b", "c:d@e,f+g%h"}, false},
      {"x '/in/my bundle.su0'", {"x", "/in/my bundle.su0"}, false},
      {"x '/in/it'\\''s.su0'", {"x", "/in/it's.su0"}, false},
      {"x '$(touch a);`b` \"c\" \\d'",
       {"x", "$(touch a);`b` \"c\" \\d"},
       false},
      {"x '' a''b", {"x", "", "ab"}, false},
      {"x --name='a b'", {"x", "--name=a b"}, false},
      {"x \"a b\" \"c\\\"d\\\\e\\$f\\`g\\h\"",
       {"x", "a b", "c\"d\\e$f`g\\h"},
       false},
      {"x \"'\"'\"'", {"x", "'\""}, false},
      {"x '\n\r\x01\xE0'", {"x", "\n\r\x01\xE0"}, false},
      {"/usr/bin/zip a", {"/usr/bin/zip", "a"}, false},
      {"x 3a>/dev/null", {"x", "3a"}, true},
      {"x '3'>/dev/null", {"x", "3"}, true},
      {"truex a", {"truex", "a"}, false},
  };
  for (const Case& c : cases) {
    // The text is traced into any failure message so that the failing case can be found.
    SCOPED_TRACE(::testing::PrintToString(c.text));
    SimpleCommand command;
    ASSERT_TRUE(SplitSimpleCommand(c.text, &command));
    EXPECT_EQ(c.words, command.words);
    EXPECT_EQ(c.output_to_null, command.output_to_null);
  }
}

// Everything the shell would read otherwise, or might: left to the shell.
TEST(SplitSimpleCommandTest, LeavesEverythingElseToTheShell) {
  // Quoting the first word does not help: "'echo' a" unquotes to echo and is still refused, while
  // "truex a" above passes because only whole words are matched.
  const std::string kTexts[] = {
      "",
      "   ",
      ">/dev/null",
      "x 3>/dev/null",
      "x 2>/dev/null",
      "x > /dev/null",
      "x >/dev/nullx",
      "x >/dev/null y",
      "x >out",
      "x <in",
      "x >/dev/null>/dev/null",
      "x | y",
      "x; y",
      "x && y",
      "x & ",
      "x $HOME",
      "x ${a}",
      "x `y`",
      "x $(y)",
      "x *.pkt",
      "x a?",
      "x [ab]",
      "x ~/a",
      "x #c",
      "x a#b",
      "x \\a",
      "x a\\",
      "x 'open",
      "x \"open",
      "x \"$a\"",
      "x \"`a`\"",
      "x \"a\\\nb\"",
      "x (a)",
      "x {a,b}",
      "x !a",
      "x a\nb",
      "x \x01",
      "x \xE0",
      "x a^b",
      "FOO=1 zip a",
      "a=b",
      "true",
      "false x",
      "echo a",
      "printf x",
      "test -f a",
      "[ -f a ]",
      "exit 3",
      "exec zip",
      "cd /tmp",
      "kill -9 1",
      "if",
      "'echo' a",
      "\"echo\" a",
      "command zip",
      "time zip",
      ". x",
      ": x",
      "pwd",
  };
  for (const std::string& text : kTexts) {
    SCOPED_TRACE(::testing::PrintToString(text));
    SimpleCommand command;
    // A value set before the call shows any write on refusal: SplitSimpleCommand builds into its
    // own result and copies it out only on success.
    command.words = {"untouched"};
    EXPECT_FALSE(SplitSimpleCommand(text, &command));
    EXPECT_EQ(std::vector<std::string>{"untouched"}, command.words);
  }
}

}  // namespace
}  // namespace bundor
