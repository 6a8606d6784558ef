/*
 * Tests CommandTemplate, which fills an archive path and a file pattern into an archiver command
 * written for a POSIX shell or for cmd. Parse takes the template text and an InterpreterSyntax,
 * and returns "" when it accepts the template or a reason when it refuses it. After a successful
 * parse, slots() lists each macro in text order, each with its stack of quote contexts from the
 * outermost interpreter inward. Expand is called after Parse and quotes each value for every level
 * of its slot. It returns false for a value it will not place.
 */
#include "archivers/command_quoting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bundor {
namespace {

using Levels = std::vector<QuoteContext>;
constexpr QuoteContext kBare = QuoteContext::kBare;
constexpr QuoteContext kDouble = QuoteContext::kDoubleQuoted;
constexpr QuoteContext kSingle = QuoteContext::kSingleQuoted;

// The contexts the shell grammar finds for each macro of a template.
TEST(CommandTemplateTest, ShellContextsOfEveryShape) {
  // Each case lists, for every macro slot, the contexts from outside in. "sh -c %a" gives {kBare,
  // kBare} because the word is bare for the outer shell and read again as a command by sh -c.
  // "unzip -c %a | sh" keeps one level even though the output goes to sh. "%A" counts as a slot
  // too.
  const struct {
    const char* text;
    std::vector<Levels> levels;
  } cases[] = {
      {"unzip %a %f", {{kBare}, {kBare}}},
      {"unzip \"%a\" '%f'", {{kDouble}, {kSingle}}},
      {"unzip --file=%a x\"%f\"y", {{kBare}, {kDouble}}},
      {"sh -c \"unzip %a\"", {{kDouble, kBare}}},
      {"sh -c 'unzip \"%a\"'", {{kSingle, kDouble}}},
      {"/bin/bash -lc \"cd /x && unzip '%a'\"", {{kDouble, kSingle}}},
      {"sh -c \"sh -c 'unzip %a'\"", {{kDouble, kSingle, kBare}}},
      {"sh -c %a", {{kBare, kBare}}},
      {"busybox sh -c \"x %a\" ; y %f", {{kDouble, kBare}, {kBare}}},
      {"su news -c 'unzip %A'", {{kSingle, kBare}}},
      {"unzip -c %a | sh", {{kBare}}},
      {"x %a # a comment", {{kBare}}},
      {"x \\\"%a\\\"", {{kBare}}},
      {"x '\\'%a", {{kBare}}},
      {"x \"\\\\\"%a", {{kBare}}},
  };
  for (const auto& c : cases) {
    CommandTemplate parsed;
    ASSERT_EQ(parsed.Parse(c.text, InterpreterSyntax::kPosixShell), "")
        << c.text;
    // The count is asserted first so that the loop below never indexes past the end of slots().
    ASSERT_EQ(parsed.slots().size(), c.levels.size()) << c.text;
    for (size_t i = 0; i < c.levels.size(); ++i) {
      EXPECT_EQ(parsed.slots()[i].levels, c.levels[i]) << c.text << " #" << i;
    }
  }
}

// Places where no quoting keeps a value one word, and templates whose text
// is read again in ways the reader does not follow.
TEST(CommandTemplateTest, ShellRefusesUnsafePlaces) {
  // Each of these must make Parse return a reason. They cover a backslash or $ right before the
  // macro, substitution and parameter expansion, $'...', a comment, eval, an unclosed quote, a
  // heredoc, and the same faults one sh -c level down.
  const char* const refused[] = {
      "x \\%a",      "x \"\\%a\"",       "x $%a",
      "x \"$%a\"",   "x $(echo %a)",     "x \"$(echo %a)\"",
      "x `echo %a`", "x \"${X:-%a}\"",   "x $'%a'",
      "x # %a",      "eval unzip %a",    "x '%a",
      "x \"%a",      "sh -c \"x \\%a\"", "sh -c 'x $(y) %a'",
      "x %a <<EOF",  "sh -c \"x '%a\"",
  };
  for (const char* text : refused) {
    CommandTemplate parsed;
    EXPECT_NE(parsed.Parse(text, InterpreterSyntax::kPosixShell), "") << text;
  }
}

TEST(CommandTemplateTest, TemplatesWithoutMacrosAreTakenAsWritten) {
  // None of these templates has a value macro, so each parses even with eval or an unclosed quote.
  // "%q" is kept as written.
  for (const char* text : {"kill -TERM $PPID", "x '", "eval $(y) %p", "x %q"}) {
    CommandTemplate parsed;
    EXPECT_EQ(parsed.Parse(text, InterpreterSyntax::kPosixShell), "") << text;
    std::string command;
    // With no slot to fill, the archive path with a space is never used. The command equals the
    // text, except that a trailing "%p" expands to nothing.
    ASSERT_TRUE(parsed.Expand("/in/a b", "*.pkt", &command));
    std::string expected = text;
    if (expected.size() >= 2 && expected.substr(expected.size() - 2) == "%p") {
      expected.resize(expected.size() - 2);
    }
    EXPECT_EQ(command, expected);
  }
}

TEST(CommandTemplateTest, ShellExpansion) {
  // Bare "/in/it's" becomes '/in/it'\''s', with each ' closed, escaped and reopened. Inside double
  // quotes a backslash goes before each $ ` " and \. For sh -c "x %a" the value is first
  // single-quoted for the inner shell and then escaped for the outer double quotes. A "%f" inside
  // a value is not expanded again.
  const struct {
    const char* text;
    const char* archive;
    const char* expected;
  } cases[] = {
      {"x %a %F%p", "/in/b.su0", "x /in/b.su0 '*.pkt'"},
      {"x %a", "/in/it's", "x '/in/it'\\''s'"},
      {"x \"%a\"", "/in/$(id)`id`\"\\", "x \"/in/\\$(id)\\`id\\`\\\"\\\\\""},
      {"x '%a'", "/in/it's", "x '/in/it'\\''s'"},
      {"sh -c \"x %a\"", "/in/$(id)", "sh -c \"x '/in/\\$(id)'\""},
      {"sh -c 'x %a'", "/in/a'b",
       "sh -c 'x '\\''/in/a'\\''\\'\\'''\\''b'\\'''"},
      {"x %a", "/in/%f", "x '/in/%f'"},
  };
  for (const auto& c : cases) {
    CommandTemplate parsed;
    ASSERT_EQ(parsed.Parse(c.text, InterpreterSyntax::kPosixShell), "");
    std::string command;
    ASSERT_TRUE(parsed.Expand(c.archive, "*.pkt", &command)) << c.text;
    EXPECT_EQ(command, c.expected) << c.text;
  }
}

// A plain bare value stays bare, while one with a space or & gets double quotes. "C:\IN\" in
// quotes has its last backslash doubled so that it does not escape the closing quote. After ^" the
// value is still bare for cmd and gets its own quotes.
TEST(CommandTemplateTest, CmdContextsAndExpansion) {
  const struct {
    const char* text;
    const char* archive;
    const char* expected;
  } cases[] = {
      {"x %a %f", "C:\\IN\\B.SU0", "x C:\\IN\\B.SU0 \"*.pkt\""},
      {"x \"%a\" %f", "C:\\IN\\A B&C.SU0", "x \"C:\\IN\\A B&C.SU0\" \"*.pkt\""},
      {"x %a", "C:\\IN\\A B&C.SU0", "x \"C:\\IN\\A B&C.SU0\""},
      {"x \"%a\"", "C:\\IN\\", "x \"C:\\IN\\\\\""},
      {"x ^\"%a^\"", "C:\\a b", "x ^\"\"C:\\a b\"^\""},
  };
  for (const auto& c : cases) {
    CommandTemplate parsed;
    ASSERT_EQ(parsed.Parse(c.text, InterpreterSyntax::kCmd), "") << c.text;
    std::string command;
    ASSERT_TRUE(parsed.Expand(c.archive, "*.pkt", &command)) << c.text;
    EXPECT_EQ(command, c.expected) << c.text;
  }
}

TEST(CommandTemplateTest, CmdRefusesUnsafePlacesAndValues) {
  // A caret before the macro, a nested cmd /c (also named by its full path in capitals) and an
  // unclosed quote are refused at Parse.
  for (const char* text :
       {"x ^%a", "cmd /c \"x %a\"", "C:\\WINDOWS\\CMD.EXE /C x %a", "x \"%a"}) {
    CommandTemplate parsed;
    EXPECT_NE(parsed.Parse(text, InterpreterSyntax::kCmd), "") << text;
  }
  // Both templates parse, but a value holding %, !, a double quote or a newline makes Expand
  // return false in both the bare and the quoted slot.
  for (const char* value : {"C:\\IN\\100%.SU0", "C:\\IN\\A!.SU0",
                            "C:\\IN\\\".SU0", "C:\\IN\\A\nB.SU0"}) {
    for (const char* text : {"x %a", "x \"%a\""}) {
      CommandTemplate parsed;
      ASSERT_EQ(parsed.Parse(text, InterpreterSyntax::kCmd), "");
      std::string command;
      EXPECT_FALSE(parsed.Expand(value, "*.pkt", &command)) << value;
    }
  }
}

}  // namespace
}  // namespace bundor
