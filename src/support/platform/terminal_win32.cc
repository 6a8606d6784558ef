#include <windows.h>

#include "support/platform/platform.h"

namespace bundor {

// Only a console answers GetConsoleMode; a pipe, a file or the NUL device
// does not.
bool StandardOutputIsTerminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

}  // namespace bundor
