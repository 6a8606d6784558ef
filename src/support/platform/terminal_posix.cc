/*
 * Answers whether standard output is a terminal on POSIX systems.
 */
#include <unistd.h>

#include "support/platform/platform.h"

namespace bundor {

bool StandardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

}  // namespace bundor
