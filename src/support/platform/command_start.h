// Running an archiver command.
#ifndef BUNDOR_SUPPORT_PLATFORM_COMMAND_START_H_
#define BUNDOR_SUPPORT_PLATFORM_COMMAND_START_H_

#include <cstddef>
#include <string>

#include "support/platform/error_tail.h"

namespace bundor {

// Runs `command` followed directly by `redirection` (the quiet redirection,
// or "") with the results the command interpreter (CommandInterpreter())
// would give, in the current directory and environment, and waits for it.
// Where the interpreter is the build's default shell and the text is a
// simple command (SplitSimpleCommand), the program is started directly,
// without the shell. Returns 0 when it ran, with the exit code in
// *exit_code, otherwise the error code of the failed start. What the
// command writes to its standard error reaches ours as ever, and its end is
// kept in *error_tail.
[[nodiscard]] int RunCommand(const std::string& command,
                             const std::string& redirection, int* exit_code,
                             ErrorTail* error_tail);

// The longest command, with its redirection, that RunCommand passes on
// safely: well within what the system takes for one argument (POSIX, where
// "sh -c" gets the command as one) or for a command line of cmd.exe.
std::size_t MaxCommandLength();

}  // namespace bundor

#endif  // BUNDOR_SUPPORT_PLATFORM_COMMAND_START_H_
