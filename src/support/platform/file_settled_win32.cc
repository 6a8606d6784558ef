// Whether a file that the locked-file test calls free may still be written
// by a program it cannot see, for Win32.
#include <string>

#include "support/platform/platform.h"

namespace bundor {

// Share modes are enforced by the system for every user: the locked-file
// test sees every writer.
bool MayStillBeWritten(const std::string&) { return false; }

}  // namespace bundor
