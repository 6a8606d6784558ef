#include "support/platform/command_start.h"
#include "support/platform/platform.h"

namespace bundor {

// Every command goes through cmd.exe (COMSPEC), which also resolves the
// program's name and extension the way users of the build know.
int RunCommand(const std::string& command, const std::string& redirection,
               int* exit_code, ErrorTail* error_tail) {
  return RunChildProgram(CommandInterpreter(), command + redirection, exit_code,
                         error_tail);
}

// cmd.exe takes 8191 characters, its own path and "/C " included.
std::size_t MaxCommandLength() { return 7600; }

}  // namespace bundor
