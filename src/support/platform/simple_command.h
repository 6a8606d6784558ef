// Recognition of the archiver commands that need no shell: a program name
// and its arguments, written in the few forms that the command expansion
// writes, so that the program can be started directly with the very
// arguments /bin/sh would give it.
#ifndef BUNDOR_SUPPORT_PLATFORM_SIMPLE_COMMAND_H_
#define BUNDOR_SUPPORT_PLATFORM_SIMPLE_COMMAND_H_

#include <string>
#include <vector>

namespace bundor {

// A command split into the words a POSIX shell would pass to the program.
struct SimpleCommand {
  std::vector<std::string> words;  // words[0] names the program
  bool output_to_null = false;     // ends in the redirection ">/dev/null"
};

// Splits `text` when a POSIX shell would read it as one simple command whose
// program is not built into the shell, and gives false (nothing done) for
// anything else: other shell syntax, an unquoted character with a meaning to
// the shell, a first word that is a reserved word, a built-in command or an
// assignment. Words are bare characters, single-quoted text, an escaped
// single quote and double-quoted text without expansions, in any
// concatenation; the command may end in ">/dev/null".
bool SplitSimpleCommand(const std::string& text, SimpleCommand* command);

}  // namespace bundor

#endif  // BUNDOR_SUPPORT_PLATFORM_SIMPLE_COMMAND_H_
