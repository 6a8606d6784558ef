/*
 * Makes the POSIX table the constants of the running build.
 */
#include "support/build.h"

namespace bundor {

const BuildConstants& ThisBuild() { return kPosixBuild; }

}  // namespace bundor
