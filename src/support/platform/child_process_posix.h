// Starting child programs in the POSIX build: shared by the runs through the
// command interpreter and the direct starts.
#ifndef BUNDOR_SUPPORT_PLATFORM_CHILD_PROCESS_POSIX_H_
#define BUNDOR_SUPPORT_PLATFORM_CHILD_PROCESS_POSIX_H_

#include <signal.h>

#include <string>
#include <vector>

#include "support/platform/error_tail.h"

namespace bundor {

// Every signal whose action Bundor changes: the interrupts it notes, the
// lease break signal it ignores, the child's end it notes while waiting.
// A child program gets the default action for exactly these; a new
// handler or ignored signal belongs in this list.
constexpr int kChangedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGIO, SIGCHLD};

// The program that a start of the bare `name` runs, found in PATH (or in
// the shell's default directories when PATH is not set) as the start finds
// it; "" when there is none.
std::string SearchProgram(const std::string& name);

// Starts the program words[0] (searched in PATH when the name holds no "/",
// once per run: the full path found is remembered)
// with `words` as its arguments and `envp` as its environment, in the
// current directory, with standard input from the null device and, when
// `output_to_null`, standard output to it too; then waits for it. Returns 0
// when it was started and has ended, with its exit code in *exit_code
// (128 plus the signal number when a signal ended it); otherwise the error
// code of the failed start, when nothing of the program has run.
// With an `error_tail`, what the program writes to its standard error goes
// on to ours as ever, and its end is kept there too.
[[nodiscard]] int SpawnAndWait(const std::vector<std::string>& words,
                               char* const* envp, bool output_to_null,
                               int* exit_code, ErrorTail* error_tail);

}  // namespace bundor

#endif  // BUNDOR_SUPPORT_PLATFORM_CHILD_PROCESS_POSIX_H_
