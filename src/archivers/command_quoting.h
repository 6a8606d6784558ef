// Quoting of the values that command templates insert (%a, %f), by the quote
// context in which each macro stands in the template.
//
// The values are file names chosen by others (a peer names the bundles it
// sends), so no value may ever end a quote of the template, start a
// command or become a second word. A value is therefore quoted for the
// exact place of its macro: bare, inside the template's double quotes,
// inside its single quotes, and inside a script handed to a nested shell
// ("sh -c '...'"), where it is quoted for the inner shell first and the
// result again for the outer one. A template whose macro stands where no
// quoting is safe (after a backslash, inside a command substitution, in a
// comment, behind eval) is refused as a whole when it is read.
#ifndef BUNDOR_ARCHIVERS_COMMAND_QUOTING_H_
#define BUNDOR_ARCHIVERS_COMMAND_QUOTING_H_

#include <string>
#include <vector>

#include "support/build.h"

namespace bundor {

// Where a macro stands for one interpreter that reads the command.
enum class QuoteContext { kBare, kDoubleQuoted, kSingleQuoted };

// One macro of a template: its letter (lower case) and its contexts, from
// the interpreter that reads the command first to the innermost one.
struct MacroSlot {
  char macro = 'a';
  std::vector<QuoteContext> levels;
};

// A command template taken apart into literal text and macros.
class CommandTemplate {
 public:
  // Reads `text` for the interpreter's syntax. "%p" is removed; "%a" and
  // "%f" (in either case) become slots. Returns "" on success, otherwise
  // why the template cannot be expanded safely.
  std::string Parse(const std::string& text, InterpreterSyntax syntax);

  // The command with every slot replaced by its value quoted for the
  // slot's contexts. False when a value cannot be inserted safely
  // (characters the interpreter acts on even inside quotes).
  bool Expand(const std::string& archive, const std::string& file_spec,
              std::string* command) const;
  // The same with several files for %f, each quoted for the slot's
  // contexts, separated by spaces: where %f stands bare, each becomes one
  // word.
  bool ExpandFiles(const std::string& archive,
                   const std::vector<std::string>& files,
                   std::string* command) const;

  const std::vector<MacroSlot>& slots() const { return slots_; }

 private:
  InterpreterSyntax syntax_ = InterpreterSyntax::kPosixShell;
  // literals_[i] precedes slots_[i]; the last one ends the command.
  std::vector<std::string> literals_;
  std::vector<MacroSlot> slots_;
};

// The value as it must be written at a place with these contexts (the
// first one is read first); false when it cannot be written safely.
bool QuoteForContexts(const std::string& value,
                      const std::vector<QuoteContext>& levels,
                      InterpreterSyntax syntax, std::string* quoted);

}  // namespace bundor

#endif  // BUNDOR_ARCHIVERS_COMMAND_QUOTING_H_
