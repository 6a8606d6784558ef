/*
 * Makes the Win32 table the constants of the running build.
 */
#include "support/build.h"

namespace bundor {

const BuildConstants& ThisBuild() { return kWin32Build; }

}  // namespace bundor
